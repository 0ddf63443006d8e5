// Seconds of 48 kHz stereo sound read per second of wall time through the source
// object's ReadNext, beside de-interleaving the same bytes directly into the same
// planar buffer. Three ReadNext paths: against the render server over the socket link
// (the spawned server, as hosts use it) and over the in-process link (the whole link:
// request, tone rendering, shared-memory block), and against an in-memory fake renderer
// that hands out one silent block again and again (the plug-in's own cost: gates,
// locks, de-interleaving); the fake's own cost per block is measured alone too, to be
// taken off. The counter "audio_s_per_s" is the figure to compare; blocks of 1024, 4096
// and 16384 frames. The server's tone synthesis alone is measured too, to tell its share
// of the link path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FakeAudioLink.h"
#include "Quor/MediaTypes.h"
#include "ScratchFolder.h"
#include "Velm/ISequentialAudioSource.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "renderserver/RenderServer.h"
#include "renderserver/ToneGenerator.h"
#include "source/VeyraSource.h"

namespace {

constexpr std::int64_t kRate = 48000;
constexpr std::uint32_t kChannels = 2;
constexpr const char* kID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";

// The media infos opened, per link. main lets go of them before it returns: at exit the
// platform's statics they unregister from may be gone already.
std::map<std::string, Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo>>& OpenedInfos() {
  static std::map<std::string, Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo>> infos;
  return infos;
}

// A stereo tone clip of one hour, opened once per link (VEYRA_LINK: "spawn" or
// "inproc") through a media info.
Zyl::InterfaceRef<Velm::ISequentialAudioSource> ServerSource(const char* link) {
  Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo>& info = OpenedInfos()[link];
  if (!info) {
    veyra::renderserver::RegisterInProcessRenderServer();
    const auto path = scratch::ProcessScratchFolder("audio-bench") / "bench.splx";
    std::ofstream(path) << R"({"application": "Splica", "sources": [{"id": ")" << kID
                        << R"(", "name": "Bench", "duration": 3600, "frameRate": 25,
                            "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660]}}]})";
    ::setenv("VEYRA_LINK", link, 1);
    VeyraMedia::VeyraMediaInfo::Create(info, nuvcore::utility::ToUTF16(path.string()),
                                       nuvcore::utility::Guid(std::string_view(kID)));
  }
  if (!info) return {};
  const auto source = info->GetSource(Quor::kMediaType_Audio);
  return source ? source.Query<Velm::ISequentialAudioSource>() : Zyl::InterfaceRef<Velm::ISequentialAudioSource>();
}

// The same clip as an in-memory fake link source, which hands out one block of silence
// again and again, so that neither tone synthesis nor making blocks is timed.
boost::shared_ptr<audiotest::FakeAudioSource> FakeLink() {
  static const boost::shared_ptr<audiotest::FakeAudioSource> link = [] {
    audiotest::AudioDescription description;
    description.duration = 3600;
    description.tones = {};
    const auto made = audiotest::FakeAudioSource::Make(description);
    made->KeepBlocks(false);
    made->ReuseSilentBlocks(true);
    return made;
  }();
  return link;
}

Zyl::InterfaceRef<Velm::ISequentialAudioSource> FakeSource() {
  static const Zyl::InterfaceRef<VeyraMedia::VeyraSource> source = [] {
    Zyl::InterfaceRef<VeyraMedia::VeyraSource> made;
    VeyraMedia::VeyraSource::CreateSource(made, FakeLink(), 0);
    return made;
  }();
  return source.Query<Velm::ISequentialAudioSource>();
}

void ReportRate(benchmark::State& state, std::int64_t frames) {
  state.counters["audio_s_per_s"] = benchmark::Counter(double(frames) / double(kRate), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(frames * std::int64_t(kChannels * sizeof(float)));
}

void ReadBlocks(benchmark::State& state, const Zyl::InterfaceRef<Velm::ISequentialAudioSource>& source) {
  if (!source) {
    state.SkipWithError("no source");
    return;
  }
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  Velm::AudioBuffer buffer(kChannels, frames);
  bool restart = true;
  std::int64_t read = 0;
  for (auto _ : state) {
    // At the clip's end the stream closes; the next read starts it again.
    if (Zyl::Failed(source->ReadNext(nullptr, buffer, restart))) {
      restart = true;
      continue;
    }
    restart = false;
    benchmark::DoNotOptimize(buffer[1][frames - 1]);
    read += frames;
  }
  ReportRate(state, read);
}

void BM_ReadNextThroughTheServerOverTheSocket(benchmark::State& state) { ReadBlocks(state, ServerSource("spawn")); }

void BM_ReadNextThroughTheServerInProcess(benchmark::State& state) { ReadBlocks(state, ServerSource("inproc")); }

void BM_ReadNextThroughAFakeRenderer(benchmark::State& state) { ReadBlocks(state, FakeSource()); }

// The fake's own part of a ReadNext: its renderer asked for a block directly, the
// answer dropped (what BM_ReadNextThroughAFakeRenderer spends outside the plug-in).
void BM_FakeRendererAlone(benchmark::State& state) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  veyra::AudioRenderOptions options;
  options.SetAudioChannelLayout(nuvmediatypes::MakeChannelLayout({100, 101}));
  options.SetSampleRate(nuvmediatypes::FrameRate::FromRate(kRate));
  const auto renderer = [&] {
    boost::shared_ptr<veyra::AudioRenderer> made;
    FakeLink()->GetAudioRenderer([&made](std::int32_t, boost::shared_ptr<veyra::AudioRenderer> r) { made = r; },
                                 options, 0, frames * kChannels);
    return made;
  };
  boost::shared_ptr<veyra::AudioRenderer> stream = renderer();
  std::int64_t read = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    stream->RenderAudio(
        [&bytes](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> block, std::int32_t) {
          if (block) bytes = block->GetSize();
        },
        nuvcore::utility::Guid::CreateUnique());
    // At the clip's end the stream delivers nothing more; a new one starts again.
    if (bytes == 0) stream = renderer();
    read += static_cast<std::int64_t>(bytes / (kChannels * sizeof(float)));
  }
  ReportRate(state, read);
}

// What a reader cannot avoid: the same interleaved bytes into the same planar buffer.
void BM_DeinterleaveDirectly(benchmark::State& state) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  audiotest::AudioDescription description;
  const auto bytes = audiotest::InterleavedBytes(frames, kChannels, [&](std::size_t i, std::size_t c) {
    return description.Tone(static_cast<std::uint32_t>(c), static_cast<std::int64_t>(i));
  });
  Velm::AudioBuffer buffer(kChannels, frames);
  std::int64_t read = 0;
  for (auto _ : state) {
    const std::uint8_t* data = bytes.data();
    for (std::uint32_t c = 0; c < kChannels; ++c) {
      float* out = buffer[c];
      for (std::uint32_t i = 0; i < frames; ++i)
        std::memcpy(out + i, data + (std::size_t(i) * kChannels + c) * sizeof(float), sizeof(float));
    }
    benchmark::DoNotOptimize(buffer[1][frames - 1]);
    read += frames;
  }
  ReportRate(state, read);
}

// The server's own part of a block: synthesising its tones.
void BM_ServerToneSynthesis(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  std::vector<float> interleaved(frames * kChannels);
  const std::vector<double> tones{440.0, 660.0};
  std::int64_t read = 0;
  for (auto _ : state) {
    veyra::renderserver::RenderTones(interleaved.data(), frames, kChannels, read, tones, 0.25, double(kRate));
    benchmark::DoNotOptimize(interleaved.back());
    read += static_cast<std::int64_t>(frames);
  }
  ReportRate(state, read);
}

BENCHMARK(BM_ReadNextThroughTheServerOverTheSocket)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime();
BENCHMARK(BM_ReadNextThroughTheServerInProcess)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime();
BENCHMARK(BM_ReadNextThroughAFakeRenderer)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime();
BENCHMARK(BM_FakeRendererAlone)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime();
BENCHMARK(BM_DeinterleaveDirectly)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime();
BENCHMARK(BM_ServerToneSynthesis)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  OpenedInfos().clear();
  return 0;
}
