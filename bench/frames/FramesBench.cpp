// Frame requests of a linked 1920x1080 sequence on the in-process render server, each
// beside the plain work it is measured against:
//   - a cached GetFrame against a bare hash of the same pieces plus a map lookup;
//   - uncached GetFrame (render, wrap, cache) against the engine rendering the same
//     frames through its video renderer directly, hot (each block let go before the next
//     render, so the pool lends the same block, still in the processor's cache) and cold
//     (the last blocks held as the frame cache holds the plug-in's, so the pool rotates
//     through as many blocks as it does); "blocks" counts the distinct blocks each used;
//   - one frame asked for by 16 threads at once against one thread (renders per frame
//     is reported; it should stay 1).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <atomic>
#include <deque>
#include <unordered_set>
#include <unordered_map>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "VeyraMedia/PreferencesExports.h"
#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "nuvcore/threads/Gate.h"
#include "source/VeyraSource.h"
#include "veyra/CallCounters.h"

namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;
using framestest::kSequenceID;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// While uncached frames are measured the host cache keeps about 32 of them: enough to
// show the cost of inserting and evicting, without holding a gigabyte of blocks.
constexpr std::size_t kUncachedBudget = std::size_t(kWidth) * kHeight * 4 * 32;
// Frames rendered before an uncached run is timed: more than its cache holds, so that
// every run starts with the blocks it rotates through made (a fresh 1080p block costs
// milliseconds of page faults) whatever ran before it.
constexpr std::int64_t kWarmFrames = 40;

nuvmediatypes::TickTime FrameTime(std::int64_t index) {
  return nuvmediatypes::FrameToTime(index, nuvmediatypes::FrameRate::FromRate(24));
}

// The clip, opened once for the whole run.
struct Clip {
  framestest::ProjectFile project{"frames-bench.splx", framestest::SequenceProject(kWidth, kHeight)};
  boost::shared_ptr<veyra::Source> link = framestest::OpenLinkedSequence(project.Path());
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> source;
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
  Hulm::RenderParameters record;

  Clip() {
    if (!link || Zyl::Failed(VeyraMedia::VeyraSource::CreateSource(source, link, 0))) return;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = kWidth;
    record.bottom = kHeight;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Square;
    Video()->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record);
  }
  Hulm::IVideoSource* Video() const { return source.Get(); }
  Zyl::ResultCode Get(std::int64_t index, Frame& frame) const {
    return Video()->GetFrame(FrameTime(index), &record, prefs, false, frame);
  }
};

Clip& TheClip() {
  static Clip clip;
  return clip;
}

// Frame indices never asked before in this run, so that nothing is cached.
std::int64_t FreshFrames(std::int64_t count) {
  static std::atomic<std::int64_t> next{1000};
  return next.fetch_add(count);
}

bool ClipOpened(benchmark::State& state) {
  if (TheClip().source) return true;
  state.SkipWithError("the linked sequence could not be opened");
  return false;
}

void BM_CachedGetFrame(benchmark::State& state) {
  if (!ClipOpened(state)) return;
  const Clip& clip = TheClip();
  const std::int64_t index = FreshFrames(1);
  Frame frame;
  if (clip.Get(index, frame) != 0 || !frame) return state.SkipWithError("the frame did not render");
  for (auto _ : state) {
    clip.Get(index, frame);
    benchmark::DoNotOptimize(frame.Get());
  }
}
BENCHMARK(BM_CachedGetFrame);

// The least a cache hit can cost: the identifier's hash over the same pieces (content
// state known beforehand) and a lookup in an unlocked hash map.
void BM_BareHashAndMapLookup(benchmark::State& state) {
  if (!ClipOpened(state)) return;
  const Clip& clip = TheClip();
  const std::int64_t index = FreshFrames(1);
  const nuvcore::utility::Guid contentState = clip.Video()->GetContentState();
  Frame frame;
  if (clip.Get(index, frame) != 0 || !frame) return state.SkipWithError("the frame did not render");
  std::unordered_map<nuvcore::utility::Guid, Frame> map{{frame->GetIdentifier(), frame}};
  const nuvmediatypes::TickTime time = FrameTime(index);
  const std::array<std::uint8_t, 16> prefsHandle = clip.prefs.HandleBytes();
  const std::array<std::uint8_t, 16> state16 = nuvcore::utility::GuidToBytes(contentState);
  std::array<std::uint8_t, 40> record{};
  std::memcpy(record.data(), &clip.record, record.size());
  for (auto _ : state) {
    Zyl::HashValue hash;
    Zyl::MixHash::MixInPiece(hash, std::string_view("VeyraSource::GetIdentifierForSourceVideo"));
    const std::int64_t ticks = time.Get();
    Zyl::MixHash::MixInPiece(hash, &ticks, sizeof ticks);
    Zyl::MixHash::MixInPiece(hash, record.data(), record.size());
    Zyl::MixHash::MixInPiece(hash, state16.data(), state16.size());
    Zyl::MixHash::MixInPiece(hash, prefsHandle.data(), prefsHandle.size());
    const auto found = map.find(Zyl::HashValueToGuid(hash));
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BareHashAndMapLookup);

void BM_UncachedGetFrame1080(benchmark::State& state) {
  if (!ClipOpened(state)) return;
  const Clip& clip = TheClip();
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  const std::size_t budget = cache.GetStats().budgetBytes;
  cache.SetBudget(kUncachedBudget);
  std::int64_t index = FreshFrames(1'000'000);
  for (const std::int64_t end = index + kWarmFrames; index < end;) {
    Frame frame;
    if (clip.Get(index++, frame) != 0 || !frame) return state.SkipWithError("a frame did not render");
  }
  std::unordered_set<const void*> blocks;
  for (auto _ : state) {
    Frame frame;
    if (clip.Get(index++, frame) != 0 || !frame) return state.SkipWithError("a frame did not render");
    blocks.insert(frame->GetPixels());
  }
  cache.Clear();
  cache.SetBudget(budget);
  state.SetItemsProcessed(state.iterations());
  state.counters["blocks"] = double(blocks.size());
}
BENCHMARK(BM_UncachedGetFrame1080)->UseRealTime();

// The same frames through the engine's video renderer, with the options the source
// builds, without the plug-in: render, wait for the block, and let it go at once (hot)
// or once the blocks held pass the frame cache's budget of the uncached run (cold).
void EngineRenderVideo1080(benchmark::State& state, bool holdAsTheCacheDoes) {
  if (!ClipOpened(state)) return;
  const Clip& clip = TheClip();
  veyra::VideoRenderOptions options;
  options.SetRenderQuality(clip.record.renderQuality);
  options.SetFieldType(clip.record.fieldType);
  options.SetPixelFormats({clip.record.pixelFormat, nuvmediatypes::kPixelFormat_Any});
  options.SetBounds(kWidth, kHeight);
  boost::shared_ptr<veyra::VideoRenderer> renderer;
  if (VeyraMedia::CallForPointer([&](auto holder) { clip.link->GetVideoRenderer(holder, options); }, renderer) != 0)
    return state.SkipWithError("no renderer");
  std::int64_t index = FreshFrames(1'000'000);
  nuvcore::threads::Gate done;
  std::deque<boost::shared_ptr<xlane::BinaryReference>> held;
  std::size_t heldBytes = 0;
  std::unordered_set<const void*> blocks;
  const auto render = [&] {
    done.Close();
    boost::shared_ptr<xlane::BinaryReference> block;
    std::int32_t status = -1;
    renderer->RenderVideo(
        [&](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> answer, std::int32_t answerStatus) {
          block = std::move(answer);
          status = answerStatus;
          done.Open();
        },
        nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::TimeToRatioTime(FrameTime(index++)));
    done.PassThrough(-1);
    if (status != 0 || !block) return false;
    blocks.insert(block->GetData());
    if (!holdAsTheCacheDoes) return true;
    heldBytes += block->GetBlockBytes();
    held.push_back(std::move(block));
    for (; heldBytes > kUncachedBudget; held.pop_front()) heldBytes -= held.front()->GetBlockBytes();
    return true;
  };
  for (std::int64_t warm = 0; warm < kWarmFrames; ++warm)
    if (!render()) return state.SkipWithError("a frame did not render");
  blocks.clear();
  for (auto _ : state)
    if (!render()) return state.SkipWithError("a frame did not render");
  state.SetItemsProcessed(state.iterations());
  state.counters["blocks"] = double(blocks.size());
}
void BM_EngineRenderVideo1080_Hot(benchmark::State& state) { EngineRenderVideo1080(state, false); }
void BM_EngineRenderVideo1080_Cold(benchmark::State& state) { EngineRenderVideo1080(state, true); }
BENCHMARK(BM_EngineRenderVideo1080_Hot)->UseRealTime();
BENCHMARK(BM_EngineRenderVideo1080_Cold)->UseRealTime();

// Every thread asks for the same sequence of new frames; each frame should cost one
// render however many threads ask for it.
void BM_ThreadsAskingForTheSameFrame(benchmark::State& state) {
  static std::int64_t base = 0;
  static std::uint64_t rendersBefore = 0;
  if (!ClipOpened(state)) return;
  const Clip& clip = TheClip();
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  static std::size_t budget = 0;
  if (state.thread_index() == 0) {
    base = FreshFrames(1'000'000);
    rendersBefore = veyra::CallCounters::Get(veyra::Operation::RenderVideo);
    budget = cache.GetStats().budgetBytes;
    cache.SetBudget(kUncachedBudget);
  }
  std::int64_t offset = 0;
  for (auto _ : state) {
    Frame frame;
    if (clip.Get(base + offset++, frame) != 0 || !frame) return state.SkipWithError("a frame did not render");
  }
  if (state.thread_index() == 0) {
    const auto renders = veyra::CallCounters::Get(veyra::Operation::RenderVideo) - rendersBefore;
    state.counters["renders_per_frame"] = double(renders) / double(state.iterations());
    // Distinct frames per second, whatever the number of threads asking for each.
    state.SetItemsProcessed(state.iterations());
    cache.SetBudget(budget);
  }
}
BENCHMARK(BM_ThreadsAskingForTheSameFrame)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
