// The media reader on 1080p media against the ffmpeg program on the same file, in one
// run: reading every frame in order into a 1920x1080 BGRA frame, beside
// `ffmpeg -threads N -i MEDIA -pix_fmt bgra -f null -` with the same decoder thread
// count; a random frame against the decoding of one GOP; and what stays open and in
// memory once the reader has been idle. The media is written on first use (an MPEG-4
// Part 2 file with B-frames, a keyframe every 12 pictures, and an FFV1 file) into the
// folder the bench runs in, or VEYRA_BENCH_MEDIA when set. A table at the end puts the
// figures side by side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MediaEdits.h"
#include "mediareader/MediaReader.h"
#include "samplemedia/SampleMedia.h"

namespace {

using mediatest::Frame;
using nuvmediatypes::RatioTime;
using veyra::mediareader::MediaEdit;
using veyra::mediareader::MediaReader;
using veyra::samplemedia::SampleVideo;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 240;
constexpr int kGop = 12;

std::filesystem::path MediaFolder() {
  if (const char* folder = std::getenv("VEYRA_BENCH_MEDIA"); folder && *folder) return folder;
  return std::filesystem::current_path();
}

// The bench's media file of `codec`, written once.
std::string MediaFile(SampleVideo::Codec codec) {
  const bool mpeg4 = codec == SampleVideo::Codec::Mpeg4;
  const std::filesystem::path path = MediaFolder() / (mpeg4 ? "media-bench-1080p-mpeg4.mkv" : "media-bench-1080p-ffv1.mkv");
  if (std::filesystem::exists(path)) return path.string();
  SampleVideo video;
  video.codec = codec;
  video.width = kWidth;
  video.height = kHeight;
  video.rate = RatioTime(25);
  video.frames = kFrames;
  video.gop = kGop;
  video.bFrames = 2;
  std::fprintf(stderr, "writing %s ...\n", path.c_str());
  veyra::samplemedia::WriteSampleMedia(path.string(), video, std::nullopt);
  return path.string();
}

MediaEdit WholeFile(const std::string& path) {
  return mediatest::VideoEdit(RatioTime(25), {{mediatest::Clip(path, 0, kFrames, RatioTime(0), RatioTime(25))}});
}

// Seconds a frame, by benchmark name, for the table.
std::map<std::string, double> gSecondsPerFrame;
std::map<std::string, double> gPicturesPerFrame;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* CodecName(SampleVideo::Codec codec) { return codec == SampleVideo::Codec::Mpeg4 ? "mpeg4" : "ffv1"; }

// Every frame of the file through the ffmpeg program, converted to BGRA and dropped.
void FfmpegInOrder(benchmark::State& state, SampleVideo::Codec codec) {
  const std::string path = MediaFile(codec);
  const std::string command = "ffmpeg -nostdin -v error -threads " + std::to_string(state.range(0)) + " -i '" + path +
                              "' -pix_fmt bgra -f null - 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (status != 0) {
      state.SkipWithError("the ffmpeg program did not run (is it installed?)");
      return;
    }
    seconds += Seconds(elapsed);
    state.SetIterationTime(Seconds(elapsed));
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(kFrames) * double(state.iterations()) / seconds);
  gSecondsPerFrame[std::string("ffmpeg ") + CodecName(codec) + " threads " + std::to_string(state.range(0))] =
      seconds / (double(kFrames) * double(state.iterations()));
}

// Every frame of the file through the media reader (a fresh reader each time: the file
// is opened, as the ffmpeg program opens it) into a 1080p BGRA frame.
void ReaderInOrder(benchmark::State& state, SampleVideo::Codec codec) {
  const std::string path = MediaFile(codec);
  const MediaEdit edit = WholeFile(path);
  Frame frame(kWidth, kHeight);
  double seconds = 0;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MediaReader reader({.decoderThreads = int(state.range(0))});
    for (std::int64_t n = 0; n < kFrames; ++n) {
      const auto outcome = reader.RenderPicture(edit, n, frame.Target());
      if (outcome.shown != veyra::mediareader::PictureOutcome::Shown::Media) {
        const std::string error = "frame " + std::to_string(n) + " is offline: " + outcome.reason;
        state.SkipWithError(error.c_str());
        return;
      }
    }
    pictures += reader.Count().picturesDecoded;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    seconds += Seconds(elapsed);
    state.SetIterationTime(Seconds(elapsed));
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(kFrames) * double(state.iterations()) / seconds);
  const std::string name = std::string("reader ") + CodecName(codec) + " threads " + std::to_string(state.range(0));
  gSecondsPerFrame[name] = seconds / (double(kFrames) * double(state.iterations()));
  gPicturesPerFrame[name] = double(pictures) / (double(kFrames) * double(state.iterations()));
}

// Frames in a random order, each rendered by one reader that keeps its decoder.
void ReaderRandom(benchmark::State& state, SampleVideo::Codec codec) {
  const std::string path = MediaFile(codec);
  const MediaEdit edit = WholeFile(path);
  Frame frame(kWidth, kHeight);
  std::vector<std::int64_t> order(kFrames);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  MediaReader reader({.decoderThreads = int(state.range(0))});
  reader.RenderPicture(edit, 0, frame.Target());
  const std::int64_t before = reader.Count().picturesDecoded;
  std::size_t next = 0;
  std::int64_t frames = 0, most = 0;
  double seconds = 0, slowest = 0;
  for (auto _ : state) {
    const std::int64_t decoded = reader.Count().picturesDecoded;
    const auto start = std::chrono::steady_clock::now();
    reader.RenderPicture(edit, order[next++ % order.size()], frame.Target());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    seconds += Seconds(elapsed);
    slowest = std::max(slowest, Seconds(elapsed));
    most = std::max(most, reader.Count().picturesDecoded - decoded);
    state.SetIterationTime(Seconds(elapsed));
    ++frames;
  }
  const double pictures = double(reader.Count().picturesDecoded - before) / double(frames);
  state.counters["pictures_a_frame"] = pictures;
  state.counters["most_pictures"] = double(most);
  state.counters["slowest_ms"] = slowest * 1000.0;
  const std::string name = std::string("reader random ") + CodecName(codec) + " threads " + std::to_string(state.range(0));
  gSecondsPerFrame[name] = seconds / double(frames);
  gPicturesPerFrame[name] = pictures;
}

// What an idle reader keeps: its decoders close after the idle time.
void ReaderIdle(benchmark::State& state) {
  const std::string path = MediaFile(SampleVideo::Codec::Mpeg4);
  const MediaEdit edit = WholeFile(path);
  Frame frame(kWidth, kHeight);
  for (auto _ : state) {
    MediaReader reader({.decoderThreads = 4, .idleClose = std::chrono::milliseconds(200)});
    for (std::int64_t n = 0; n < 24; ++n) reader.RenderPicture(edit, n, frame.Target());
    state.counters["open_while_reading"] = double(reader.Count().openVideoDecoders);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reader.Count().openVideoDecoders > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.counters["open_after_idle"] = double(reader.Count().openVideoDecoders);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
}

void Register() {
  for (const auto codec : {SampleVideo::Codec::Mpeg4, SampleVideo::Codec::Ffv1Bgra}) {
    const std::string name = CodecName(codec);
    for (const int threads : {1, 4}) {
      benchmark::RegisterBenchmark(("BM_Ffmpeg_InOrder/" + name).c_str(), FfmpegInOrder, codec)
          ->Arg(threads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
      benchmark::RegisterBenchmark(("BM_Reader_InOrder/" + name).c_str(), ReaderInOrder, codec)
          ->Arg(threads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    benchmark::RegisterBenchmark(("BM_Reader_RandomFrame/" + name).c_str(), ReaderRandom, codec)
        ->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrames);
  }
  benchmark::RegisterBenchmark("BM_Reader_IdleDecodersClose", ReaderIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
}

void PrintTable() {
  std::printf("\n%-28s %12s %14s %10s\n", "reading", "ms a frame", "vs ffmpeg", "pictures");
  for (const auto& [name, seconds] : gSecondsPerFrame) {
    std::string versus = "";
    if (name.rfind("reader ", 0) == 0 && name.find("random") == std::string::npos) {
      const auto ffmpeg = gSecondsPerFrame.find("ffmpeg " + name.substr(7));
      if (ffmpeg != gSecondsPerFrame.end()) versus = std::to_string(seconds / ffmpeg->second).substr(0, 4) + "x";
    }
    if (name.find("random mpeg4") != std::string::npos) {
      const auto inOrder = gSecondsPerFrame.find("reader mpeg4 threads 1");
      if (inOrder != gSecondsPerFrame.end()) versus = std::to_string(seconds / (inOrder->second * kGop)).substr(0, 4) + " GOP";
    }
    const auto pictures = gPicturesPerFrame.find(name);
    std::printf("%-28s %12.3f %14s %10s\n", name.c_str(), seconds * 1000.0, versus.c_str(),
                pictures == gPicturesPerFrame.end() ? "" : std::to_string(pictures->second).substr(0, 5).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
