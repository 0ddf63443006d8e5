// One linked clip driven from sixteen host threads at once for a few seconds: frames
// asked for, started, cancelled and polled, sound read at random positions, properties
// queried, references dropped and the clip imported again, while faults and delays are
// injected at random into the link. Built for ThreadSanitizer by scripts/test --tsan.
// At the end every frame that came back carried its own index, every sound block that
// came back was the clip's tones, nothing is pending and no block is left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "Velm/ICheckedAudioSource.h"
#include "VeyraMedia/PreferencesExports.h"
#include "WaitLimit.h"
#include "Zyl/Allocator.h"
#include "renderserver/ToneGenerator.h"
#include "source/VeyraSource.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"

namespace {

using nuvmediatypes::TickTime;
using Source = Zyl::InterfaceRef<VeyraMedia::VeyraSource>;

constexpr int kThreads = 16;
constexpr auto kRunFor = std::chrono::seconds(3);
constexpr auto kSettleLimit = std::chrono::seconds(30);
// At 24 frames/s these are the first 83.3 s of the 600 s sequence, so every index drawn names a
// frame that exists. It also fits easily in the three bytes that CodedIndex reads back.
constexpr std::int64_t kFrames = 2000;             // frames asked for: 0 to kFrames - 1
constexpr std::int64_t kSampleRate = 48000;
// 28,800,000 samples. The 600 here is the duration written in Project(), and the two must change
// together or sound is asked for outside the sequence.
constexpr std::int64_t kSoundSamples = 600 * kSampleRate;
constexpr std::uint32_t kBlockFrames = 1024;
// Work recomputes the expected sound from these, so they must equal the tones and amplitude in
// Project().
constexpr double kTones[] = {440.0, 660.0};
constexpr double kAmplitude = 0.25;

std::string Project() {
  return R"({"application": "Splica", "sources": [{"id": ")" + framestest::kSequenceID.AsStdString() +
         R"(", "name": "Sequence 01", "duration": 600, "frameRate": 24,
         "frame": {"x": 0, "y": 0, "width": 64, "height": 36},
         "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660], "amplitude": 0.25}}]})";
}

// What went wrong, from any thread; read after the threads are joined.
class Faults {
 public:
  void Add(std::string what) {
    std::lock_guard lock(mMutex);
    // Only the first 20 messages are kept, so a run in which every frame is wrong does not flood
    // the report. The count below still takes in all of them.
    if (mSeen.size() < 20) mSeen.push_back(std::move(what));
    ++mCount;
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mMutex);
    return mSeen;
  }
  int Count() {
    std::lock_guard lock(mMutex);
    return mCount;
  }

 private:
  std::mutex mMutex;
  std::vector<std::string> mSeen;
  int mCount = 0;
};

// The clip that every thread uses; a re-import replaces it while others hold the old one.
class SharedClip {
 public:
  explicit SharedClip(std::filesystem::path project) : mProject(std::move(project)) {}
  // Opening the link and making the source happen outside the lock, so other threads go on using
  // the old clip meanwhile. Only the swap is guarded. If either step fails, the old clip and the
  // import count stay as they were.
  bool Import() {
    const boost::shared_ptr<veyra::Source> link = framestest::OpenLinkedSequence(mProject);
    if (!link) return false;
    Source fresh;
    if (VeyraMedia::VeyraSource::CreateSource(fresh, link, 0) != Zyl::kResult_Success) return false;
    std::lock_guard lock(mMutex);
    mSource = std::move(fresh);
    ++mImports;
    return true;
  }
  // Hands out a reference of the caller's own, which keeps the clip alive after Import replaces it
  // or Drop lets it go.
  Source Current() {
    std::lock_guard lock(mMutex);
    return mSource;
  }
  void Drop() {
    std::lock_guard lock(mMutex);
    mSource.Reset();
  }
  int Imports() {
    std::lock_guard lock(mMutex);
    return mImports;
  }

 private:
  std::filesystem::path mProject;
  std::mutex mMutex;
  Source mSource;
  int mImports = 0;
};

struct Counts {
  std::atomic<std::int64_t> frames{0}, framesRefused{0}, started{0}, cancelled{0}, polled{0};
  std::atomic<std::int64_t> sound{0}, soundRefused{0}, queries{0}, reimports{0};
};

// Reads the index from the first pixel, low byte first: frame 1999 is 0x7CF, so the bytes are
// 0xCF, 0x07, 0x00. This relies on the 8-bit BGRA format that SetUp puts in the record.
std::int64_t CodedIndex(Quor::IVideoFrame& frame) {
  const std::uint8_t* p = frame.GetPixels();
  return std::int64_t(p[0]) | (std::int64_t(p[1]) << 8) | (std::int64_t(p[2]) << 16);
}

class ClipStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mClip.Import()) << "the clip could not be imported";
    const Source source = mClip.Current();
    mRecord.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    mRecord.right = 64;
    mRecord.bottom = 36;
    mRecord.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    ASSERT_EQ(source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &mRecord), Zyl::kResult_Success);
    // Set before any worker starts and only read afterwards, which is why FrameTime and the
    // property check use it without a lock.
    mRate = source->GetFrameRate();
    ASSERT_TRUE(mRate.IsValid());
    // One frame and one block of sound first, so that what their first use makes for
    // good (threads, stations, pools) is not counted as left behind.
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    ASSERT_EQ(source->GetFrame(FrameTime(1), &mRecord, mPrefs, false, frame), Zyl::kResult_Success);
    Velm::AudioBuffer buffer(2, kBlockFrames);
    ASSERT_EQ(source.Query<Velm::ICheckedAudioSource>()->ReadAtPositionChecked(nullptr, buffer, nuvmediatypes::kTime_Zero), 0);
    frame.Reset();
    mClip.Drop();
    Pixa::SharedVideoFrameCache::Instance().Clear();
    veyra::LinkClient::WaitForIdle();
    // The local source is still in scope, so the clip it holds is part of this baseline. In the
    // test body, last likewise still holds a clip when the blocks are compared, so changing the
    // lifetime of one affects the comparison with the other.
    mBlocksBeforeImport = Zyl::Allocator::LiveBlockCount();
    ASSERT_TRUE(mClip.Import()) << "the clip could not be imported again";
  }
  // Runs even when an ASSERT ends SetUp or the test early, so it repeats the cleaning done at the
  // end of the test. Faults are cleared and held calls released before the wait for the link to
  // become idle.
  void TearDown() override {
    veyra::FaultInjection::ClearAll();
    veyra::FaultInjection::ReleaseHeld();
    mClip.Drop();
    Pixa::SharedVideoFrameCache::Instance().Clear();
    veyra::LinkClient::WaitForIdle();
  }

  TickTime FrameTime(std::int64_t index) const { return nuvmediatypes::FrameToTime(index, mRate); }

  void Work(int thread, std::chrono::steady_clock::time_point until);
  void InjectFaults(std::stop_token stop);

  // Must stay declared before mClip, whose initialiser takes its path. Members are destroyed in
  // reverse order, so the clip also goes before the project file.
  framestest::ProjectFile mProject{"stress.splx", Project()};
  SharedClip mClip{mProject.Path()};
  Hulm::RenderParameters mRecord;
  nuvmediatypes::FrameRate mRate;
  const Quor::BinaryData mPrefs = VeyraMedia::SourceIDToPrefs(framestest::kSequenceID);
  std::int64_t mBlocksBeforeImport = 0;
  Faults mFaults;
  Counts mCounts;
  // Guards mStarted, which all the workers insert into.
  std::mutex mStartedMutex;
  std::set<std::int64_t> mStarted;  // frame indices whose render was started
};

// Repeats random steps until the deadline. Out of ten draws three ask for a frame, and one each
// starts, cancels, polls, reads sound, queries properties, may import again, or sleeps. Each step
// takes its own reference to the clip, so an import by another thread cannot pull the clip away in
// the middle of a call.
void ClipStressTest::Work(int thread, std::chrono::steady_clock::time_point until) {
  // Seeds 1000 to 1015 give each thread its own repeatable series of choices, though how the
  // threads interleave still varies. The generator is local because std::mt19937 may not be shared
  // without a lock.
  std::mt19937 random(1000 + thread);
  const auto pick = [&](std::int64_t below) { return std::uniform_int_distribution<std::int64_t>(0, below - 1)(random); };
  while (std::chrono::steady_clock::now() < until) {
    const Source source = mClip.Current();
    if (!source) continue;
    const std::int64_t index = pick(kFrames);
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {
        Zyl::InterfaceRef<Quor::IVideoFrame> frame;
        // A refusal is no fault, as failures are injected on purpose. Only a frame that comes back
        // with another index is one.
        if (Zyl::Failed(source->GetFrame(FrameTime(index), &mRecord, mPrefs, false, frame)) || !frame) {
          ++mCounts.framesRefused;
          break;
        }
        ++mCounts.frames;
        if (CodedIndex(*frame) != index)
          mFaults.Add("frame " + std::to_string(index) + " came back as frame " + std::to_string(CodedIndex(*frame)));
        break;
      }
      case 3:
        // Only accepted starts are noted. An index stays in the set even if it is cancelled later,
        // so the end of the test checks cancelled renders too.
        if (!Zyl::Failed(source->StartFrameRender(FrameTime(index), &mRecord, mPrefs))) {
          ++mCounts.started;
          std::lock_guard lock(mStartedMutex);
          mStarted.insert(index);
        }
        break;
      case 4:
        // The index is random, so this may hit a render that was never started, has already ended
        // or was started by another thread.
        source->CancelFrameRender(FrameTime(index), &mRecord, mPrefs);
        ++mCounts.cancelled;
        break;
      case 5:
        // The answer is ignored, since other threads can change it at any moment. The call is made
        // for its races with the others.
        source->IsFrameRenderPending(FrameTime(index), &mRecord, 0, mPrefs);
        ++mCounts.polled;
        break;
      case 6: {
        // The highest start is 28,798,975, whose block ends at sample 28,799,998, still inside the
        // sequence.
        const std::int64_t first = pick(kSoundSamples - kBlockFrames);
        Velm::AudioBuffer buffer(2, kBlockFrames);
        const auto checked = source.Query<Velm::ICheckedAudioSource>();
        if (!checked || Zyl::Failed(checked->ReadAtPositionChecked(nullptr, buffer, nuvmediatypes::FrameToTime(
                                                                                         first, source->GetSampleRate())))) {
          ++mCounts.soundRefused;
          break;
        }
        ++mCounts.sound;
        // Samples 0, 512 and 1023 of each channel are compared with no tolerance, so the sound
        // must arrive bit for bit as ToneSample computes it. The break leaves only the inner loop,
        // giving at most one fault per channel and block.
        for (std::uint32_t c = 0; c < 2; ++c)
          for (const std::uint32_t i : {0u, kBlockFrames / 2, kBlockFrames - 1})
            if (buffer[c][i] != veyra::renderserver::ToneSample(kTones[c], kAmplitude, first + i, double(kSampleRate))) {
              mFaults.Add("sound at sample " + std::to_string(first + i) + " of channel " + std::to_string(c) + " is not the tone");
              break;
            }
        break;
      }
      case 7: {
        ++mCounts.queries;
        const auto rect = source->GetFrameRect();
        if (source->GetFrameRate() != mRate || rect.right - rect.left != 64 || rect.bottom - rect.top != 36 ||
            source->GetNumChannels() != 2 || source->GetSampleRate() != nuvmediatypes::FrameRate::FromRate(kSampleRate) ||
            source->GetDuration() != TickTime(600 * nuvmediatypes::kTicksPerSecond))
          mFaults.Add("a property query answered another value");
        (void)source->GetContentState();
        (void)source->GetPixelAspectRatio();
        break;
      }
      case 8:
        // About one step in 400 imports the clip again. A failed import is not counted and leaves
        // the old clip in use.
        if (pick(40) == 0) {
          if (mClip.Import()) ++mCounts.reimports;
        }
        break;
      default:
        std::this_thread::sleep_for(std::chrono::microseconds(pick(2000)));
        break;
    }
  }
}

// Adds one fault every 10 to 29 ms until asked to stop, and in about one round of four clears
// those still waiting so that they do not pile up.
void ClipStressTest::InjectFaults(std::stop_token stop) {
  std::mt19937 random(7);
  while (!stop.stop_requested()) {
    using veyra::Fault;
    using veyra::Operation;
    Fault late = Fault::Late(static_cast<std::int32_t>(random() % 20));
    late.times = 2;
    Fault failed = Fault::Status(veyra::kConnectionStatus_Failed);
    failed.times = 1;
    switch (random() % 5) {
      case 0: veyra::FaultInjection::Add(Operation::RenderVideo, failed); break;
      case 1: veyra::FaultInjection::Add(Operation::RenderVideo, late); break;
      case 2: veyra::FaultInjection::Add(Operation::RenderAudio, failed); break;
      case 3: veyra::FaultInjection::Add(Operation::RenderAudio, late); break;
      default: veyra::FaultInjection::Add(Operation::GetVideoRenderer, failed); break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 20));
    if (random() % 4 == 0) veyra::FaultInjection::ClearAll();
  }
}

TEST_F(ClipStressTest, SixteenThreadsWithFaultsGetTheirOwnFramesAndSoundAndLeaveNothingBehind) {
  const auto until = std::chrono::steady_clock::now() + kRunFor;
  {
    // Declared before the workers so that it is destroyed after them. Leaving the block first
    // joins the workers, which run to their deadline, and only then stops the injector, so faults
    // keep coming for the whole run.
    std::jthread faults([this](std::stop_token stop) { InjectFaults(stop); });
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([this, t, until] { Work(t, until); });
  }
  veyra::FaultInjection::ClearAll();
  veyra::FaultInjection::ReleaseHeld();

  for (const auto& fault : mFaults.Seen()) ADD_FAILURE() << fault;
  EXPECT_EQ(mFaults.Count(), 0);
  // Without these lower bounds a run in which everything was refused would pass, as nothing would
  // have been compared.
  EXPECT_GT(mCounts.frames.load(), 0) << "no frame came back at all";
  EXPECT_GT(mCounts.sound.load(), 0) << "no sound came back at all";
  EXPECT_GT(mCounts.started.load(), 0);
  EXPECT_GT(mCounts.reimports.load(), 0);

  // Every render started on the clip that is still imported ends.
  const Source last = mClip.Current();
  ASSERT_TRUE(last);
  std::set<std::int64_t> started;
  {
    std::lock_guard lock(mStartedMutex);
    started = mStarted;
  }
  const auto settleBy = std::chrono::steady_clock::now() + kSettleLimit;
  // Starts at the full size so that the loop polls at least once when anything was started.
  std::size_t pending = started.size();
  while (pending > 0 && std::chrono::steady_clock::now() < settleBy) {
    pending = 0;
    for (const std::int64_t index : started) pending += last->IsFrameRenderPending(FrameTime(index), &mRecord, 0, mPrefs) ? 1 : 0;
    if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(pending, 0u) << pending << " of " << started.size() << " started renders still pending after "
                         << std::chrono::duration_cast<std::chrono::seconds>(kSettleLimit).count() << " s";

  // With the clip and its frames gone, every block the run made is given back.
  mClip.Drop();
  Pixa::SharedVideoFrameCache::Instance().Clear();
  veyra::LinkClient::WaitForIdle();
  testwait::BlocksBackTo(mBlocksBeforeImport, "blocks of the run, every reference dropped,");
  // The casts are needed because an atomic cannot be passed to printf. The imports include the two
  // made in SetUp, so they are two more than the re-imports.
  std::printf("frames %lld (refused %lld), started %lld, cancelled %lld, polled %lld, sound %lld (refused %lld), queries %lld, "
              "imports %d\n",
              static_cast<long long>(mCounts.frames), static_cast<long long>(mCounts.framesRefused),
              static_cast<long long>(mCounts.started), static_cast<long long>(mCounts.cancelled), static_cast<long long>(mCounts.polled),
              static_cast<long long>(mCounts.sound), static_cast<long long>(mCounts.soundRefused),
              static_cast<long long>(mCounts.queries), mClip.Imports());
}

}  // namespace
