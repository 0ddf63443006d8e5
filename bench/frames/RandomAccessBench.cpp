// Random access against reading in order: 2,000 frames of a linked 1920x1080 sequence on
// the in-process render server, asked for through the source object as a host asks
// (GetFrame, the host's frame cache emptied first and kept to 32 frames, so every frame
// is rendered), first in order, then the same frames in a random order, by 1 and by 8
// threads. Frames are independent renders, so random access should come within 10% of
// reading in order. After the runs a table puts both rates side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"

namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;
using framestest::kSequenceID;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int64_t kFrames = 2000;
constexpr std::size_t kCacheBudget = std::size_t(kWidth) * kHeight * 4 * 32;

struct Clip {
  framestest::ProjectFile project{"random-access-bench.splx", framestest::SequenceProject(kWidth, kHeight)};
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
    source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record);
  }
  bool Get(std::int64_t index) const {
    Frame frame;
    const auto time = nuvmediatypes::FrameToTime(index, source->GetFrameRate());
    return Zyl::Succeeded(source->GetFrame(time, &record, prefs, false, frame)) && frame;
  }
};

Clip& TheClip() {
  static Clip clip;
  return clip;
}

// Frames per second by order and thread count, for the table at the end.
std::map<std::pair<int, bool>, double>& Rates() {
  static std::map<std::pair<int, bool>, double> rates;
  return rates;
}

std::vector<std::int64_t> Order(bool random) {
  std::vector<std::int64_t> order(kFrames);
  std::iota(order.begin(), order.end(), 0);
  if (random) std::shuffle(order.begin(), order.end(), std::mt19937_64(2000));
  return order;
}

// Asks for every frame of the order from `threads` threads; answers the frames that failed.
std::int64_t ReadAll(const std::vector<std::int64_t>& order, int threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> failed{0};
  std::vector<std::jthread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (std::size_t at = next.fetch_add(1); at < order.size(); at = next.fetch_add(1))
        if (!TheClip().Get(order[at])) failed.fetch_add(1);
    });
  workers.clear();
  return failed.load();
}

// Frames outside the measured ones, so that the link's block pool holds its blocks
// before the clock runs: a first run would otherwise pay for making them.
void WarmUp(int threads) {
  std::vector<std::int64_t> warm(64);
  std::iota(warm.begin(), warm.end(), kFrames * 2);
  ReadAll(warm, threads);
}

void BM_Frames1080(benchmark::State& state) {
  if (!TheClip().source) {
    state.SkipWithError("the linked sequence could not be opened");
    return;
  }
  const bool random = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  const std::vector<std::int64_t> order = Order(random);
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  const std::size_t budget = cache.GetStats().budgetBytes;
  cache.SetBudget(kCacheBudget);
  std::int64_t failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WarmUp(threads);
    cache.Clear();
    state.ResumeTiming();
    failed += ReadAll(order, threads);
  }
  cache.Clear();
  cache.SetBudget(budget);
  if (failed != 0) state.SkipWithError("frames failed");
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations() * kFrames), benchmark::Counter::kIsRate);
  state.SetLabel(random ? "random order" : "in order");
}

// Records the rate of the finished run for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto found = run.counters.find("frames/s");
      if (found == run.counters.end() || run.error_occurred) continue;
      const bool random = run.report_label == "random order";
      const int threads = run.benchmark_name().find("threads:8") != std::string::npos ? 8 : 1;
      Rates()[{threads, random}] = found->second.value;
    }
  }
};

}  // namespace

BENCHMARK(BM_Frames1080)->ArgsProduct({{0, 1}, {1, 8}})->ArgNames({"random", "threads"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n%d frames of %dx%d   in order (frames/s)   random order (frames/s)   random / in order\n",
              int(kFrames), kWidth, kHeight);
  for (const int threads : {1, 8}) {
    const auto inOrder = Rates().find({threads, false});
    const auto random = Rates().find({threads, true});
    if (inOrder == Rates().end() || random == Rates().end()) continue;
    std::printf("%d thread%s %22.1f %25.1f %19.1f%%\n", threads, threads == 1 ? " " : "s", inOrder->second,
                random->second, 100.0 * random->second / inOrder->second);
  }
  return 0;
}
