// How the link's threads hand work to each other. They poll a moment for their next
// message or task before they sleep, and a socket reader may run an answer's callback
// itself while another reads on. Neither may hold a callback back: answers that come
// while a worker polls all run, in parallel when there are several; a callback that
// waits for a later answer gets it; and the polling setting is read as documented.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LinkTestSupport.h"
#include "WaitLimit.h"
#include "linkwire/SpinWait.h"

namespace {

using namespace linktest;
using veyra::ConnectionStatus;

// The longest polling there is, for this whole test program and the servers it
// starts, so that answers reliably come while a worker still polls. Set before
// main, before any link thread reads it.
const int kLongPolling = ::setenv("VEYRA_LINK_SPIN_US", "10000", 1);

TEST(SpinBudgetTest, ReadsTheSettingAsAWholeNumberOfMicroseconds) {
  const struct {
    const char* setting;
    long processors;
    long expected;
  } cases[] = {
      {nullptr, 8, veyra::wire::kDefaultSpinMicroseconds},
      {"", 8, veyra::wire::kDefaultSpinMicroseconds},
      {"0", 8, 0},
      {"250", 8, 250},
      {"250", 1, 0},  // one processor: polling only keeps the sender from running
      {"10000", 2, veyra::wire::kMaxSpinMicroseconds},
      {"10001", 2, veyra::wire::kMaxSpinMicroseconds},
      {"99999999999999999999999", 2, veyra::wire::kMaxSpinMicroseconds},
      {"-5", 8, veyra::wire::kDefaultSpinMicroseconds},
      {"-99999999999999999999999", 8, veyra::wire::kDefaultSpinMicroseconds},
      {"12us", 8, veyra::wire::kDefaultSpinMicroseconds},
      {" 12", 8, veyra::wire::kDefaultSpinMicroseconds},
      {"1.5", 8, veyra::wire::kDefaultSpinMicroseconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    EXPECT_EQ(veyra::wire::SpinBudgetFrom(c.setting, c.processors).count(), c.expected);
  }
  EXPECT_EQ(kLongPolling, 0);
  const long expected = ::sysconf(_SC_NPROCESSORS_ONLN) > 1 ? veyra::wire::kMaxSpinMicroseconds : 0;
  EXPECT_EQ(veyra::wire::SpinBudget().count(), expected);
}

TEST(SpinBudgetTest, SpinUntilStopsWhenReadyOrWhenTheBudgetIsSpent) {
  std::atomic<bool> ready{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ready = true;
  });
  EXPECT_TRUE(veyra::wire::SpinUntil([&] { return ready.load(); }, std::chrono::seconds(60)));
  setter.join();
  EXPECT_FALSE(veyra::wire::SpinUntil([] { return false; }, std::chrono::microseconds(200)));
  EXPECT_FALSE(veyra::wire::SpinUntil([] { return false; }, std::chrono::microseconds(0)));
  EXPECT_TRUE(veyra::wire::SpinUntil([] { return true; }, std::chrono::microseconds(0)));
}

using RenderProbe = Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>;

class LinkPollingTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    opened = OpenSequence(folder.Write("edit.splx", SplicaProject()));
    ASSERT_TRUE(opened.source);
    veyra::VideoRenderOptions options;
    options.SetBounds(16, 16);
    options.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_8u});
    Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> probe;
    opened.source->GetVideoRenderer(probe.Callback(), options);
    renderer = std::get<1>(probe.Wait());
    ASSERT_TRUE(renderer);
  }

  TempFolder folder;
  OpenedSource opened;
  boost::shared_ptr<veyra::VideoRenderer> renderer;
};

// Two callbacks that each wait for the other, delivered together right after another
// answer: the worker that polls after that answer takes the first; the second must
// wake another thread, not wait behind it.
TEST_F(LinkPollingTest, CallbacksThatComeWhileAWorkerPollsStillRunSideBySide) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    int met = 0;
    int finished = 0;
    const auto meet = [&](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t) {
      std::unique_lock lock(mutex);
      ++arrived;
      changed.notify_all();
      if (changed.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 2; })) ++met;
      ++finished;
      changed.notify_all();
    };
    veyra::FaultInjection::Set(veyra::Operation::RenderVideo, veyra::Fault::Late().Times(2));
    renderer->RenderVideo(meet, nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(round + 100, 25));
    renderer->RenderVideo(meet, nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(round + 200, 25));
    veyra::FaultInjection::WaitForHeld(2);
    RenderProbe warm;
    renderer->RenderVideo(warm.Callback(), nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(round, 25));
    ASSERT_EQ(std::get<2>(warm.Wait()), 0);
    ASSERT_EQ(veyra::FaultInjection::ReleaseHeld(), 2u);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(testwait::WaitFor(changed, lock, [&] { return finished == 2; },
                                  [] { return std::string("both callbacks to return"); }));
    ASSERT_EQ(met, 2) << "one callback waited behind the other";
  }
}

// Each callback makes the next call and waits for its answer: the thread that read an
// answer and runs its callback must have handed the reading on, or the next answer
// would never be read.
TEST_F(LinkPollingTest, ACallbackThatWaitsForALaterAnswerGetsIt) {
  constexpr int kDepth = 4;
  // Shared with the callbacks, which may outlive a failed test.
  struct Chain {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> answered = std::vector<bool>(kDepth + 1, false);
    std::vector<bool> sawItsFollower = std::vector<bool>(kDepth, false);
    boost::shared_ptr<veyra::VideoRenderer> renderer;
    void Render(const std::shared_ptr<Chain>& self, int depth) {
      renderer->RenderVideo(
          [self, depth](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t) {
            if (depth < kDepth) {
              self->Render(self, depth + 1);
              std::unique_lock lock(self->mutex);
              self->sawItsFollower[depth] =
                  self->changed.wait_for(lock, std::chrono::seconds(10), [&] { return self->answered[depth + 1]; });
            }
            std::lock_guard lock(self->mutex);
            self->answered[depth] = true;
            self->changed.notify_all();
          },
          nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(depth, 25));
    }
  };
  const auto chain = std::make_shared<Chain>();
  chain->renderer = renderer;
  chain->Render(chain, 0);
  std::unique_lock lock(chain->mutex);
  ASSERT_TRUE(testwait::WaitFor(chain->changed, lock, [&] { return chain->answered[0]; },
                                [] { return std::string("the first callback to return"); }));
  for (int depth = 0; depth < kDepth; ++depth) EXPECT_TRUE(chain->sawItsFollower[depth]) << "callback " << depth;
}

// Many answers in quick succession, each while workers poll: every one is delivered.
TEST_F(LinkPollingTest, NoAnswerIsLostWhileWorkersPoll) {
  constexpr int kFrames = 300;
  std::atomic<int> delivered{0};
  for (int i = 0; i < kFrames; ++i) {
    renderer->RenderVideo(
        [&](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> block, std::int32_t status) {
          if (status == 0 && block) ++delivered;
        },
        nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(i, 25));
    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Waits for the answers, not only for the callback threads: a render may still be on
  // its way from a server process.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (delivered.load() < kFrames && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(delivered.load(), kFrames);
}

}  // namespace
