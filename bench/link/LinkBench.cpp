// 1920 x 1080 BGRA frames per second through VideoRenderer::RenderVideo (in-process
// render server, pooled shared-memory blocks), beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "ScratchFolder.h"
#include "renderserver/RenderServer.h"
#include "veyra/LinkClient.h"
#include "veyra/SplicaServer.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
// The cast comes first so that the whole product is worked out in std::size_t: 1920 * 1080 * 4 =
// 8,294,400 bytes a frame.
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 4;
// Written into the project file and looked up again by GetSource, so both must use this one
// constant.
constexpr const char* kID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";

// Waits for one asynchronous answer.
template <class T>
class Answer {
 public:
  void Set(T value) {
    std::lock_guard lock(mMutex);
    mValue = std::move(value);
    mDone = true;
    // Notifying with the mutex held keeps the waiter, which usually owns this object on its stack,
    // from returning and destroying the condition variable during the call.
    mCondition.notify_all();
  }
  T Wait() {
    std::unique_lock lock(mMutex);
    // The predicate covers an answer that came before the wait began, as well as spurious wakeups.
    mCondition.wait(lock, [&] { return mDone; });
    return mValue;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  // Kept apart from the value because a null pointer is also an answer. It is never reset, so an
  // Answer serves one request.
  bool mDone = false;
  T mValue{};
};

// A 1080p renderer on a Splica sequence of one hour, made once.
boost::shared_ptr<veyra::VideoRenderer> Renderer() {
  // The static runs the setup once, though the library may call a benchmark function several times
  // to settle its iteration count.
  static const boost::shared_ptr<veyra::VideoRenderer> renderer = [] {
    veyra::renderserver::RegisterInProcessRenderServer();
    const auto path = scratch::ProcessScratchFolder("link-bench") / "bench.splx";
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete before OpenProject is called. The frame size in the text must be kept equal to
    // kWidth and kHeight by hand.
    std::ofstream(path) << R"({"application": "Splica", "sources": [{"id": ")" << kID
                        << R"(", "duration": 3600, "frameRate": 25, "frame": {"x": 0, "y": 0, "width": 1920, "height": 1080}}]})";
    Answer<boost::shared_ptr<veyra::SplicaServer>> typed;
    // The callback writes to a local by reference, so each step must wait for its answer before
    // the lambda returns.
    veyra::SplicaServer::CreateVeyraServer([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::SplicaServer> s) { typed.Set(s); }, 0);
    Answer<boost::shared_ptr<veyra::Server>> server;
    typed.Wait()->Connect([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::Server> s) { server.Set(s); }, -1);
    Answer<boost::shared_ptr<veyra::Project>> project;
    server.Wait()->OpenProject([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::Project> p) { project.Set(p); },
                               nuvcore::filesupport::File(nuvcore::utility::ToUTF16(path.string())));
    Answer<boost::shared_ptr<veyra::Source>> source;
    project.Wait()->GetSource([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::Source> s) { source.Set(s); },
                              nuvcore::utility::Guid(std::string_view(kID)));
    veyra::VideoRenderOptions options;
    options.SetBounds(kWidth, kHeight);
    options.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_8u});
    Answer<boost::shared_ptr<veyra::VideoRenderer>> made;
    source.Wait()->GetVideoRenderer([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer> r) { made.Set(r); }, options);
    return made.Wait();
  }();
  return renderer;
}

// One frame at a time: request, wait, touch the first byte, release.
void BM_RenderVideo1080p(benchmark::State& state) {
  const auto renderer = Renderer();
  if (!renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  std::int64_t frame = 0;
  for (auto _ : state) {
    // A fresh Answer each time, since a used one would hand back the previous block at once.
    Answer<boost::shared_ptr<xlane::BinaryReference>> block;
    // The sequence has 3600 s * 25 = 90,000 frames, so the index runs from 0 to 89,999 and then
    // wraps to 0, staying inside it.
    renderer->RenderVideo([&](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> b, std::int32_t) { block.Set(b); },
                          nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(frame++ % 90000, 25));
    const auto delivered = block.Wait();
    if (!delivered) {
      state.SkipWithError("render failed");
      return;
    }
    benchmark::DoNotOptimize(delivered->GetData()[0]);
  }
  // Counts the bytes delivered; the loop itself reads only the first of each frame.
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time, because this thread sleeps in Wait and its CPU time would leave that out.
BENCHMARK(BM_RenderVideo1080p)->UseRealTime()->Unit(benchmark::kMillisecond);

// Several frames in flight, as a host that renders ahead does.
void BM_RenderVideo1080pPipelined(benchmark::State& state) {
  const auto renderer = Renderer();
  const auto depth = static_cast<std::size_t>(state.range(0));
  std::int64_t frame = 0;
  for (auto _ : state) {
    // Built at full size in place: an Answer holds a mutex and cannot be moved, and the callbacks
    // keep references to the elements.
    std::vector<Answer<boost::shared_ptr<xlane::BinaryReference>>> blocks(depth);
    for (auto& block : blocks)
      renderer->RenderVideo([&block](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> b, std::int32_t) { block.Set(b); },
                            nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(frame++ % 90000, 25));
    // Waits in request order, whatever order the answers come in. The vector holds its blocks
    // until the iteration ends, so up to depth of them are in use together.
    for (auto& block : blocks) benchmark::DoNotOptimize(block.Wait());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(depth * kFrameBytes));
  // An iteration is depth frames: 10 iterations at depth 4 count as 40.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations() * depth), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderVideo1080pPipelined)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline: copying the same bytes once.
void BM_Memcpy1080p(benchmark::State& state) {
  // Both buffers are written here, so their pages are already mapped when timing starts.
  std::vector<std::uint8_t> source(kFrameBytes, 0x5A), target(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kFrameBytes);
    benchmark::DoNotOptimize(target.data());
    // Together with the line above, makes the compiler treat the copy as observed, so it cannot
    // drop it.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFrameBytes));
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy1080p)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
