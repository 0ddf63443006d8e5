// A soak of one linked clip through the plug-in: 100,000 frames that are never in the
// host cache (each rendered, wrapped, cached and pushed out again) and, alongside, an
// hour of sound read block after block. Resident memory is reported at the start, every
// 10,000 frames and at the end, with the frame cache's bytes against its budget and the
// process's open descriptors, memory mappings, threads and the shared memory the link's
// blocks hold (here and in a render server process); the goal is a flat line after
// warm-up and a cache never above budget.
//
// Each line of the report is one checkpoint with every probe of the run; to watch
// something more add a Probe to Probes() or a Worker to Workers().
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessResources.h"
#include "Velm/ICheckedAudioSource.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"
#include "veyra/LinkClient.h"

namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;
using framestest::kSequenceID;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::int64_t kCheckpointFrames = 10000;
constexpr std::int64_t kSampleRate = 48000;
constexpr std::uint32_t kSoundBlock = 4800;
// Sound per frame: an hour over 100,000 frames.
constexpr double kSoundSecondsPerFrame = 3600.0 / 100000.0;
// The host cache keeps about 64 frames, so that it fills early and evicts from then on.
constexpr std::size_t kCacheBudget = std::size_t(kWidth) * kHeight * 4 * 64;

std::string Project() {
  return R"({"application": "Splica", "sources": [{"id": ")" + kSequenceID.AsStdString() +
         R"(", "name": "Sequence 01", "duration": 4200, "frameRate": 24,
         "frame": {"x": 0, "y": 0, "width": )" + std::to_string(kWidth) + R"(, "height": )" + std::to_string(kHeight) +
         R"(}, "audio": {"sampleRate": 48000, "channels": [100, 101]}}]})";
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The link's blocks held by this process and, over the socket link, by the server.
std::size_t LinkBlockBytes() {
  const int server = veyra::LinkClient::ServerProcessID();
  return server == 0 ? processresources::LinkBlockBytes({0}) : processresources::LinkBlockBytes({0, server});
}

// The clip and what the run has done with it so far.
struct Soak {
  framestest::ProjectFile project{"soak.splx", Project()};
  boost::shared_ptr<veyra::Source> link = framestest::OpenLinkedSequence(project.Path());
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> source;
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
  Hulm::RenderParameters record;
  nuvmediatypes::FrameRate frameRate;
  std::int64_t frames = 0, framesFailed = 0, framesWrong = 0;
  std::int64_t samples = 0, soundFailed = 0;
  std::size_t cacheMaxBytes = 0;

  Soak() {
    if (!link || Zyl::Failed(VeyraMedia::VeyraSource::CreateSource(source, link, 0))) return;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = kWidth;
    record.bottom = kHeight;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Square;
    source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record);
    frameRate = source->GetFrameRate();
  }

  void RenderFrame(std::int64_t index) {
    Frame frame;
    if (Zyl::Failed(source->GetFrame(nuvmediatypes::FrameToTime(index, frameRate), &record, prefs, false, frame)) || !frame) {
      ++framesFailed;
      return;
    }
    const std::uint8_t* p = frame->GetPixels();
    if ((std::int64_t(p[0]) | (std::int64_t(p[1]) << 8) | (std::int64_t(p[2]) << 16)) != index) ++framesWrong;
    ++frames;
    cacheMaxBytes = std::max(cacheMaxBytes, Pixa::SharedVideoFrameCache::Instance().GetStats().bytes);
  }

  // Reads sound up to `untilSample`, a block at a time, as a host plays it.
  void ReadSoundUntil(std::int64_t untilSample) {
    const auto checked = source.Query<Velm::ICheckedAudioSource>();
    Velm::AudioBuffer buffer(2, kSoundBlock);
    while (samples < untilSample) {
      const auto at = nuvmediatypes::FrameToTime(samples, nuvmediatypes::FrameRate::FromRate(kSampleRate));
      if (!checked || Zyl::Failed(checked->ReadAtPositionChecked(nullptr, buffer, at))) ++soundFailed;
      samples += kSoundBlock;
    }
  }
};

// One column of the report, read at every checkpoint.
struct Probe {
  const char* name;
  std::function<double(const Soak&)> read;
};

std::vector<Probe> Probes() {
  return {
      {"rss_MiB", [](const Soak&) { return ResidentMiB(); }},
      {"cache_MiB", [](const Soak&) { return double(Pixa::SharedVideoFrameCache::Instance().GetStats().bytes) / (1 << 20); }},
      {"budget_MiB", [](const Soak&) { return double(Pixa::SharedVideoFrameCache::Instance().GetStats().budgetBytes) / (1 << 20); }},
      {"cache_entries", [](const Soak&) { return double(Pixa::SharedVideoFrameCache::Instance().GetStats().entries); }},
      {"sound_s", [](const Soak& soak) { return double(soak.samples) / kSampleRate; }},
      {"descriptors", [](const Soak&) { return double(processresources::OpenDescriptors()); }},
      {"mappings", [](const Soak&) { return double(processresources::MemoryMappings()); }},
      {"threads", [](const Soak&) { return double(processresources::Threads()); }},
      {"shm_MiB", [](const Soak&) { return double(LinkBlockBytes()) / (1 << 20); }},
  };
}

// Work done for each frame, in order; frame rendering and sound reading to begin with.
using Worker = std::function<void(Soak&, std::int64_t frame)>;

std::vector<Worker> Workers() {
  return {
      [](Soak& soak, std::int64_t frame) { soak.RenderFrame(frame); },
      [](Soak& soak, std::int64_t frame) {
        soak.ReadSoundUntil(static_cast<std::int64_t>(double(frame + 1) * kSoundSecondsPerFrame * kSampleRate));
      },
  };
}

void Report(const Soak& soak, std::int64_t frame, const std::vector<Probe>& probes, std::vector<double>& row) {
  row.clear();
  std::fprintf(stderr, "soak frames %7lld", static_cast<long long>(frame));
  for (const Probe& probe : probes) {
    row.push_back(probe.read(soak));
    std::fprintf(stderr, "  %s %.1f", probe.name, row.back());
  }
  std::fprintf(stderr, "\n");
}

void BM_Soak(benchmark::State& state) {
  const std::int64_t total = state.range(0);
  const auto& cache = Pixa::SharedVideoFrameCache::Instance();
  Pixa::SharedVideoFrameCache::Instance().SetBudget(kCacheBudget);
  Pixa::SharedVideoFrameCache::Instance().Clear();
  Soak soak;
  if (!soak.source) {
    state.SkipWithError("the clip could not be opened");
    return;
  }
  const auto probes = Probes();
  const auto workers = Workers();
  std::vector<double> row;
  double rssStart = 0, rssWarm = 0, rssMaxAfterWarmUp = 0;
  for (auto _ : state) {
    Report(soak, 0, probes, row);
    rssStart = row[0];
    for (std::int64_t frame = 0; frame < total; ++frame) {
      for (const Worker& work : workers) work(soak, frame);
      if ((frame + 1) % kCheckpointFrames != 0) continue;
      Report(soak, frame + 1, probes, row);
      if (frame + 1 == kCheckpointFrames) rssWarm = row[0];
      rssMaxAfterWarmUp = std::max(rssMaxAfterWarmUp, row[0]);
    }
  }
  Report(soak, total, probes, row);
  state.counters["frames"] = double(soak.frames);
  state.counters["frames_failed"] = double(soak.framesFailed);
  state.counters["frames_wrong"] = double(soak.framesWrong);
  state.counters["sound_s"] = double(soak.samples) / kSampleRate;
  state.counters["sound_failed_blocks"] = double(soak.soundFailed);
  state.counters["rss_start_MiB"] = rssStart;
  state.counters["rss_warm_MiB"] = rssWarm;
  state.counters["rss_end_MiB"] = row[0];
  state.counters["rss_growth_after_warmup_MiB"] = rssWarm > 0 ? rssMaxAfterWarmUp - rssWarm : 0;
  state.counters["cache_max_MiB"] = double(soak.cacheMaxBytes) / (1 << 20);
  state.counters["cache_budget_MiB"] = double(cache.GetStats().budgetBytes) / (1 << 20);
  state.counters["frames_per_s"] = benchmark::Counter(double(soak.frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Soak)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
