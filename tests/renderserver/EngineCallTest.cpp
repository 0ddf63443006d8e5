// The engine driven with raw wire messages, the way any transport hands them over:
// cancels that end with their render, blocks that come back when a reply cannot be
// sent, and operations the engine does not know.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "LinkTestSupport.h"
#include "linkwire/Operations.h"
#include "linkwire/Values.h"
#include "linkwire/VideoRenderOptions.h"
#include "nuvcore/serialization/Readers.h"

namespace {

namespace ns = nuvcore::serialization;
using namespace std::chrono_literals;

// The client end: collects the engine's replies; can be told to refuse one reply.
class ReplySink : public veyra::wire::MessageSink {
 public:
  void Deliver(veyra::wire::Message message) override {
    std::lock_guard lock(mMutex);
    if (message.op != veyra::wire::kReplyName) return;
    if (mRefuseNext) {
      mRefuseNext = false;
      throw std::runtime_error("the socket is gone");
    }
    mReplies.push_back(std::move(message));
    mArrived.notify_all();
  }
  void Fail(const std::string& reason) override {
    std::lock_guard lock(mMutex);
    mFailure = reason;
    mArrived.notify_all();
  }
  void RefuseNextReply() {
    std::lock_guard lock(mMutex);
    mRefuseNext = true;
  }
  // The reply to `callID`; a reply that does not come in 10 s fails the test with its number.
  std::optional<veyra::wire::Message> Reply(std::uint64_t callID) {
    std::unique_lock lock(mMutex);
    std::optional<veyra::wire::Message> found;
    const bool arrived = mArrived.wait_for(lock, 10s, [&] {
      for (auto it = mReplies.begin(); it != mReplies.end(); ++it)
        if (it->callID == callID) {
          found = std::move(*it);
          mReplies.erase(it);
          return true;
        }
      return false;
    });
    if (!arrived) ADD_FAILURE() << "waited 10 s for the reply to call " << callID;
    return found;
  }
  std::string Failure() {
    std::unique_lock lock(mMutex);
    if (!mArrived.wait_for(lock, 10s, [&] { return !mFailure.empty(); })) ADD_FAILURE() << "waited 10 s for the connection to fail";
    return mFailure;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mArrived;
  std::deque<veyra::wire::Message> mReplies;
  bool mRefuseNext = false;
  std::string mFailure;
};

std::int64_t StatusOf(const veyra::wire::Message& reply) { return ns::GetIntegerInObject<std::int64_t>(reply.body, u8"status", -100); }

class EngineCallTest : public linktest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    engine = veyra::renderserver::CreateEngine();
    sink = std::make_shared<ReplySink>();
    toEngine = engine->Open(sink);
    path = folder.Write("cancel.splx", linktest::SplicaProject());
  }
  void TearDown() override {
    toEngine.reset();
    engine->Shutdown();
    LinkTest::TearDown();
  }

  // Sends a call and answers its reply body (status 0 expected unless told).
  ns::Variant Call(std::string_view op, ns::Variant body, std::int64_t expected = 0) {
    const std::uint64_t id = nextCall++;
    toEngine->Deliver(veyra::wire::Message{id, std::string(op), body, {}});
    const auto reply = sink->Reply(id);
    if (!reply) return ns::MakeObject();
    EXPECT_EQ(StatusOf(*reply), expected) << op << ": " << nuvcore::utility::ToStdString(ns::GetTextInObject(reply->body, u8"message"));
    return reply->body;
  }
  static ns::Variant Body(std::uint64_t handle) {
    const ns::Variant body = ns::MakeObject();
    ns::AddToObject(body, u8"handle", ns::MakeUInt(handle));
    return body;
  }
  static std::uint64_t HandleIn(const ns::Variant& reply) { return ns::GetIntegerInObject<std::uint64_t>(reply, u8"handle", 0); }

  std::uint64_t OpenRenderer() {
    const ns::Variant hello = ns::MakeObject();
    ns::AddToObject(hello, u8"application", ns::MakeText(std::string_view("Splica")));
    ns::AddToObject(hello, u8"connectionType", ns::MakeInt(0));
    ns::AddToObject(hello, u8"version", ns::MakeInt(veyra::wire::kProtocolVersion));
    const std::uint64_t server = HandleIn(Call(veyra::wire::Hello::kName, hello));
    const std::uint64_t session = HandleIn(Call(veyra::wire::Connect::kName, Body(server)));
    ns::Variant open = Body(session);
    ns::AddToObject(open, u8"path", ns::MakeText(std::string_view(path)));
    const std::uint64_t project = HandleIn(Call(veyra::wire::OpenProject::kName, open));
    ns::Variant get = Body(project);
    ns::AddToObject(get, u8"id", veyra::wire::GuidToVariant(nuvcore::utility::Guid(std::string_view(linktest::kSequenceID))));
    const std::uint64_t source = HandleIn(Call(veyra::wire::GetSource::kName, get));
    ns::Variant options = Body(source);
    ns::AddToObject(options, u8"options", veyra::wire::VideoOptionsToVariant(veyra::VideoRenderOptions()));
    return HandleIn(Call(veyra::wire::GetVideoRenderer::kName, options));
  }
  static ns::Variant RenderBody(std::uint64_t renderer, const nuvcore::utility::Guid& id) {
    ns::Variant body = Body(renderer);
    ns::AddToObject(body, u8"requestID", veyra::wire::GuidToVariant(id));
    ns::AddToObject(body, u8"time", veyra::wire::RationalToVariant(nuvmediatypes::RatioTime(1)));
    return body;
  }
  void Cancel(std::uint64_t renderer, const nuvcore::utility::Guid& id) {
    const ns::Variant body = Body(renderer);
    ns::AddToObject(body, u8"requestID", veyra::wire::GuidToVariant(id));
    toEngine->Deliver(veyra::wire::Message{0, std::string(veyra::wire::CancelVideoRender::kName), body, {}});
  }
  static const ns::Variant& BlockIn(const ns::Variant& reply) { return *ns::FindInObject(reply, u8"block"); }
  void ReturnBlock(const ns::Variant& reply) {
    const ns::Variant body = ns::MakeObject();
    ns::AddToObject(body, u8"block", ns::MakeUInt(ns::GetIntegerInObject<std::uint64_t>(BlockIn(reply), u8"id")));
    toEngine->Deliver(veyra::wire::Message{0, std::string(veyra::wire::ReturnBlock::kName), body, {}});
  }

  linktest::TempFolder folder;
  std::string path;
  std::shared_ptr<veyra::wire::ServerEngine> engine;
  std::shared_ptr<ReplySink> sink;
  std::shared_ptr<veyra::wire::MessageSink> toEngine;
  std::uint64_t nextCall = 1;
};

// The plug-in cancels frames that are no longer in flight; such a cancel must not
// refuse a later render of the same identifier, and cancels must not pile up.
TEST_F(EngineCallTest, ACancelWithNothingInFlightChangesNoLaterRender) {
  const std::uint64_t renderer = OpenRenderer();
  ASSERT_NE(renderer, 0u);
  const auto id = nuvcore::utility::Guid::CreateUnique();
  Cancel(renderer, id);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const ns::Variant reply = Call(veyra::wire::RenderVideo::kName, RenderBody(renderer, id));
    ASSERT_NE(ns::FindInObject(reply, u8"block"), nullptr);
    ReturnBlock(reply);
  }
  // A million cancels of identifiers never rendered keep nothing: the next renders of
  // each of a few of them answer with a frame.
  std::vector<nuvcore::utility::Guid> cancelled;
  for (int i = 0; i < 1'000'000; ++i) {
    const auto other = nuvcore::utility::Guid::CreateUnique();
    if (i % 250'000 == 0) cancelled.push_back(other);
    Cancel(renderer, other);
  }
  for (const auto& other : cancelled) {
    const ns::Variant reply = Call(veyra::wire::RenderVideo::kName, RenderBody(renderer, other));
    ASSERT_NE(ns::FindInObject(reply, u8"block"), nullptr);
    ReturnBlock(reply);
  }
}

// A render that fails after its block was lent and filled (an injected failure, a
// reply that cannot be sent) gives the block back: nothing stays lent, and the block's
// descriptor goes out again with the next render, since no client ever had it.
TEST_F(EngineCallTest, ABlockLentForAReplyThatWasNotSentComesBack) {
  path = folder.Write("failing.splx", linktest::SplicaProject({}, R"("faults": {"RenderVideo": {"status": -1, "times": 50}})"));
  const std::uint64_t renderer = OpenRenderer();
  ASSERT_NE(renderer, 0u);
  for (int i = 0; i < 50; ++i) Call(veyra::wire::RenderVideo::kName, RenderBody(renderer, nuvcore::utility::Guid::CreateUnique()), -1);
  const ns::Variant first = Call(veyra::wire::RenderVideo::kName, RenderBody(renderer, nuvcore::utility::Guid::CreateUnique()));
  ASSERT_NE(ns::FindInObject(first, u8"block"), nullptr);
  EXPECT_EQ(ns::GetIntegerInObject<std::uint64_t>(BlockIn(first), u8"id"), 1u) << "fifty failed renders made one block, and gave it back";
  EXPECT_EQ(ns::GetIntegerInObject<std::int64_t>(BlockIn(first), u8"fd"), 0) << "its descriptor never reached the client";

  // The same when sending the reply throws: the connection ends, the block is not kept lent.
  sink->RefuseNextReply();
  toEngine->Deliver(veyra::wire::Message{nextCall++, std::string(veyra::wire::RenderVideo::kName),
                                         RenderBody(renderer, nuvcore::utility::Guid::CreateUnique()), {}});
  EXPECT_NE(sink->Failure().find("could not be sent"), std::string::npos);
}

TEST_F(EngineCallTest, AnOperationOutsideTheTableIsAnsweredWithAFailure) {
  const std::uint64_t renderer = OpenRenderer();
  ASSERT_NE(renderer, 0u);
  Call("Reticulate", Body(renderer), veyra::kConnectionStatus_Unsupported);
  Call(veyra::wire::GetSource::kName, Body(renderer), veyra::kConnectionStatus_Unsupported);
  Call(veyra::wire::RenderVideo::kName, RenderBody(987654, nuvcore::utility::Guid::CreateUnique()), veyra::kConnectionStatus_NotFound);
  // Nothing was lost on the way: the renderer still renders.
  const ns::Variant reply = Call(veyra::wire::RenderVideo::kName, RenderBody(renderer, nuvcore::utility::Guid::CreateUnique()));
  EXPECT_NE(ns::FindInObject(reply, u8"block"), nullptr);
}

// Holds the engine's worker in the middle of answering until the test lets it go.
class HeldSink : public veyra::wire::MessageSink {
 public:
  void Deliver(veyra::wire::Message) override {
    std::unique_lock lock(mMutex);
    mEntered = true;
    mChanged.notify_all();
    testwait::WaitFor(mChanged, lock, [&] { return mReleased; }, [] { return std::string("the test to let the reply go"); });
  }
  void Fail(const std::string&) override {}
  bool WaitEntered() {
    std::unique_lock lock(mMutex);
    return testwait::WaitFor(mChanged, lock, [&] { return mEntered; }, [] { return std::string("the engine to answer the call"); });
  }
  void Release() {
    std::lock_guard lock(mMutex);
    mReleased = true;
    mChanged.notify_all();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mEntered = false;
  bool mReleased = false;
};

// The owner lets the engine go while a worker still answers a call: the worker's share
// is the last, so the engine ends on its own worker, which cannot join itself. It must
// end cleanly (the program ended with terminate before).
TEST(EngineLifetimeTest, TheEngineMayEndOnItsOwnWorker) {
  auto engine = veyra::renderserver::CreateEngine();
  const std::weak_ptr<veyra::wire::ServerEngine> watched = engine;
  const auto sink = std::make_shared<HeldSink>();
  auto toEngine = engine->Open(sink);
  toEngine->Deliver(veyra::wire::Message{1, "Reticulate", ns::MakeObject(), {}});
  const bool entered = sink->WaitEntered();
  toEngine.reset();
  engine.reset();
  EXPECT_TRUE(entered);
  EXPECT_FALSE(watched.expired()) << "the worker answering the call holds the engine";
  sink->Release();
  testwait::Until([&] { return watched.expired(); }, "the engine to end after its last call");
}

}  // namespace
