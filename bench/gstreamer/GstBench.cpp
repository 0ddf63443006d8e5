// Frames per second of veyrasrc ! fakesink against the host tool's frame path without
// PNG encoding (veyra-host frames: FrameRun, one worker, frames started ahead), on the
// same clip in the same run: what the GStreamer element costs over a plain host.
//
// Both play the clip's frames again each iteration through one opened clip (the
// pipeline is built once and sought back to the start), so neither pays for importing
// the clip or for the fresh shared-memory blocks of a new connection. The frame cache
// is held at 256 MiB for the run (unless VEYRA_FRAME_CACHE_MB says otherwise): enough
// for the frames started ahead, too little for an iteration to find the previous one's
// frames, so that both render every frame: "renders/frame", the RenderVideo calls of the
// process's link client (both paths use the one plug-in), shows it.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "FrameRun.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "veyra/CallCounters.h"

namespace {

// The demo's Splica sequence: 10 s of 1920 x 1080 at 23.976 frames a second.
const std::string kProject = std::string(VEYRA_EXAMPLES_DIR) + "/edit.splx";
constexpr std::int64_t kFrames = 240;
constexpr GstClockTime kWait = 120 * GST_SECOND;

// RenderVideo calls since `before`, per frame played.
void ReportRenders(benchmark::State& state, std::uint64_t before) {
  const std::uint64_t renders = veyra::CallCounters::Get(veyra::Operation::RenderVideo) - before;
  state.counters["renders/frame"] = double(renders) / double(std::max<std::int64_t>(1, kFrames * state.iterations()));
}

void InitGStreamer() {
  static const bool done = [] {
    ::setenv("GST_PLUGIN_PATH", VEYRA_GST_PLUGIN_DIR, 1);
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

// Plays frames [0, kFrames) of a paused pipeline to its end; false when it did not end
// with EOS.
bool PlayFromTheStart(GstElement* pipeline) {
  if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_DEFAULT, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH),
                        GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, kFrames))
    return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* end =
      gst_bus_timed_pop_filtered(bus, kWait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  const bool ended = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (end) gst_message_unref(end);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  gst_element_get_state(pipeline, nullptr, nullptr, kWait);
  return ended;
}

void BM_VeyraSrcToFakesink(benchmark::State& state) {
  InitGStreamer();
  const std::string description = "veyrasrc location=\"" + kProject + "\" frames-in-flight=" +
                                  std::to_string(state.range(0)) + " name=s s.video ! fakesink sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (gst_element_get_state(pipeline, nullptr, nullptr, kWait) != GST_STATE_CHANGE_SUCCESS)
    state.SkipWithError("the pipeline did not preroll");
  const std::uint64_t rendersBefore = veyra::CallCounters::Get(veyra::Operation::RenderVideo);
  for (auto _ : state) {
    if (!PlayFromTheStart(pipeline)) state.SkipWithError("the pipeline did not reach EOS");
  }
  ReportRenders(state, rendersBefore);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  state.counters["frames/s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VeyraSrcToFakesink)->Arg(1)->Arg(4)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames through the host tool's frame path, delivered to nothing.
void BM_HostFramesWithoutPng(benchmark::State& state) {
  veyrahost::HostSession session(std::nullopt);
  const veyrahost::LinkedClip clip = veyrahost::LinkedClip::Open(session, kProject, std::nullopt, false);
  std::vector<std::int64_t> frames;
  for (std::int64_t i = 0; i < kFrames; ++i) frames.push_back(i);
  veyrahost::FrameRequest request;
  request.async = state.range(0) > 1;
  const std::uint64_t rendersBefore = veyra::CallCounters::Get(veyra::Operation::RenderVideo);
  for (auto _ : state) {
    veyrahost::FrameRun::Render(clip, frames, request, "bench",
                                [](std::size_t, std::int64_t, nuvmediatypes::TickTime, Quor::IVideoFrame& frame) {
                                  benchmark::DoNotOptimize(frame.GetPixels());
                                });
  }
  ReportRenders(state, rendersBefore);
  state.counters["frames/s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostFramesWithoutPng)->Arg(1)->Arg(4)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("VEYRA_FRAME_CACHE_MB", "256", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
