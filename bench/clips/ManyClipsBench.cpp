// Frames per second of many open clips taking turns, against one clip, in one run: 1, 16,
// 64 and 256 clips of one project open at once (each its own typed server, so its own
// connection to the render server: over the socket link a channel of the one socket),
// their frames asked for in turn by 1 and by 8 host threads through the source object as
// a host asks (GetFrame, every frame new, the host's frame cache at 256 MiB as a host
// keeps it), at 1920 x 1080 and 3840 x 2160. Each run renders some frames first, untimed,
// so that it starts with the blocks it rotates through made. Beside the rate, the page
// faults and processor time per frame of the host process and of the spawned render
// server. After the runs a table gives each rate against the one-clip rate of its size
// and threads (medians when the runs are repeated).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessStat.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"

namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;
using framestest::kSequenceID;

constexpr std::size_t kCacheBudget = std::size_t(256) << 20;

struct Size {
  int width;
  int height;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// Frames per timed run: about a second of work at one clip on this machine, more with
// more threads.
std::int64_t FramesPerRun(int height, int threads) { return (height > 1080 ? 256 : 1024) * (threads > 1 ? 4 : 1); }

// One open clip: its own link source (typed server, session, project) and source object.
struct Clip {
  boost::shared_ptr<veyra::Source> link;
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> source;
  Hulm::RenderParameters record;

  Clip(const std::filesystem::path& project, Size size) : link(framestest::OpenLinkedSequence(project)) {
    if (!link || Zyl::Failed(VeyraMedia::VeyraSource::CreateSource(source, link, 0))) return;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = size.width;
    record.bottom = size.height;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Square;
    source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record);
  }
  // Clips of one source give a frame the same identifier, so that a frame index asked of
  // one clip is cached for all: each index is asked once, of whichever clip.
  bool Render(std::int64_t index, const Quor::BinaryData& prefs) {
    Frame frame;
    const auto time = nuvmediatypes::FrameToTime(index, source->GetFrameRate());
    return Zyl::Succeeded(source->GetFrame(time, &record, prefs, false, frame)) && frame;
  }
};

// The clips open now, all of one size: a run opens what it lacks and closes the rest.
class OpenClips {
 public:
  bool Ensure(Size size, std::size_t count) {
    if (mHeight != size.height) {
      mClips.clear();
      Pixa::SharedVideoFrameCache::Instance().Clear();
      mProject = std::make_unique<framestest::ProjectFile>("many-clips-" + std::to_string(size.height) + ".splx",
                                                           framestest::SequenceProject(size.width, size.height));
      mHeight = size.height;
    }
    mClips.resize(std::min(mClips.size(), count));
    while (mClips.size() < count) {
      mClips.push_back(std::make_unique<Clip>(mProject->Path(), size));
      if (!mClips.back()->source) return false;
    }
    return true;
  }
  // Asks for `frames` new frames from `threads` threads, clip after clip; answers the
  // frames that failed.
  std::int64_t Render(std::int64_t frames, int threads) {
    std::atomic<std::int64_t> taken{0};
    std::atomic<std::int64_t> failed{0};
    {
      std::vector<std::jthread> workers;
      for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
          for (std::int64_t at = taken.fetch_add(1); at < frames; at = taken.fetch_add(1))
            if (!mClips[std::size_t(at) % mClips.size()]->Render(mNextFrame++, mPrefs)) failed.fetch_add(1);
        });
    }
    return failed.load();
  }

 private:
  Quor::BinaryData mPrefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
  std::atomic<std::int64_t> mNextFrame{0};
  int mHeight = 0;
  std::unique_ptr<framestest::ProjectFile> mProject;
  std::vector<std::unique_ptr<Clip>> mClips;
};

OpenClips& Clips() {
  static OpenClips clips;
  return clips;
}

void PerFrame(benchmark::State& state, const std::string& name, double value, std::int64_t frames) {
  state.counters[name] = value / double(frames);
}

void BM_ManyClips(benchmark::State& state) {
  const auto threads = static_cast<int>(state.range(0));
  const auto clips = static_cast<std::size_t>(state.range(1));
  const Size size = kSizes[state.range(2)];
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  cache.SetBudget(kCacheBudget);
  if (!Clips().Ensure(size, clips)) return state.SkipWithError("a clip could not be opened");
  const std::int64_t frames = FramesPerRun(size.height, threads);
  const std::int64_t warm = std::int64_t(kCacheBudget / (std::size_t(size.width) * size.height * 4)) +
                            std::max<std::int64_t>(std::int64_t(clips), 4 * threads);
  std::int64_t failed = 0;
  benchstat::ProcessCost host;
  benchstat::ProcessCost server;
  for (auto _ : state) {
    state.PauseTiming();
    failed += Clips().Render(warm, threads);
    const pid_t serverPid = benchstat::SpawnedServer();
    const auto hostBefore = benchstat::CostOf();
    const auto serverBefore = serverPid ? benchstat::CostOf(serverPid) : benchstat::ProcessCost{};
    state.ResumeTiming();
    failed += Clips().Render(frames, threads);
    state.PauseTiming();
    host = benchstat::CostOf() - hostBefore;
    if (serverPid) server = benchstat::CostOf(serverPid) - serverBefore;
    state.ResumeTiming();
  }
  if (failed != 0) return state.SkipWithError("frames failed");
  state.counters["frames/s"] = benchmark::Counter(double(frames * state.iterations()), benchmark::Counter::kIsRate);
  PerFrame(state, "host_faults/frame", double(host.minorFaults), frames);
  PerFrame(state, "server_faults/frame", double(server.minorFaults), frames);
  PerFrame(state, "host_cpu_us/frame", host.Seconds() * 1e6, frames);
  PerFrame(state, "server_cpu_us/frame", server.Seconds() * 1e6, frames);
}

// Records each run's rate (the median of repeated runs) for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  using Key = std::tuple<int, int, int>;  // size, threads, clips
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto found = run.counters.find("frames/s");
      if (found == run.counters.end() || run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const Key key = KeyOf(run.run_name.str());
      if (median || !mMedians.count(key)) mRates[key] = found->second.value;
      if (median) mMedians.insert(key);
    }
  }
  void PrintTable() const {
    std::printf("\nframes/s of N clips taking turns (against 1 clip of the same size and threads)\n");
    std::printf("%-11s %-8s %14s %14s %14s %14s\n", "size", "threads", "1 clip", "16 clips", "64 clips", "256 clips");
    for (int s = 0; s < 2; ++s)
      for (const int threads : {1, 8}) {
        const auto one = mRates.find({s, threads, 1});
        if (one == mRates.end()) continue;
        std::printf("%4dx%-6d %-8d", kSizes[s].width, kSizes[s].height, threads);
        for (const int clips : {1, 16, 64, 256}) {
          const auto rate = mRates.find({s, threads, clips});
          if (rate == mRates.end()) {
            std::printf(" %14s", "-");
            continue;
          }
          std::printf(" %7.0f (%.2f)", rate->second, rate->second / one->second);
        }
        std::printf("\n");
      }
  }

 private:
  // "BM_ManyClips/threads:8/clips:16/size:0/..." -> {0, 8, 16}
  static Key KeyOf(const std::string& name) {
    const auto number = [&name](const std::string& label) {
      const auto at = name.find(label + ":");
      return at == std::string::npos ? -1 : std::stoi(name.substr(at + label.size() + 1));
    };
    return {number("size"), number("threads"), number("clips")};
  }
  std::map<Key, double> mRates;
  std::set<Key> mMedians;
};

}  // namespace

BENCHMARK(BM_ManyClips)
    ->ArgsProduct({{1, 8}, {1, 16, 64, 256}, {0, 1}})
    ->ArgNames({"threads", "clips", "size"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintTable();
  return 0;
}
