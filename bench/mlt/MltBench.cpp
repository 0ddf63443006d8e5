// Frames per second of melt with the veyra producer and the null consumer against
// gst-launch-1.0 with veyrasrc and fakesink, on the same clip in the same run: what an
// MLT host gets beside a GStreamer one. Both are whole runs of the program as a user
// starts it (the plug-in loaded, the render server started, the clip imported, its
// frames rendered, pictures only), one render thread and four, frames ahead in both.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The demo's Splica sequence: 10 s of 1920 x 1080 at 23.976 frames a second.
const std::string kProject = std::string(VEYRA_EXAMPLES_DIR) + "/edit.splx";
constexpr double kFrames = 240;

// Runs the shell command with its output thrown away; false when it did not exit 0.
bool Run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Report(benchmark::State& state) {
  state.counters["frames/s"] = benchmark::Counter(kFrames * double(state.iterations()), benchmark::Counter::kIsRate);
}

// melt with MLT's render threads (real_time -N: N threads, no frame dropped), the
// sound left out as the GStreamer pipeline leaves it out.
void BM_MeltToNullConsumer(benchmark::State& state) {
  const std::string command =
      "env MLT_REPOSITORY='" VEYRA_MLT_MODULE_DIR "' MLT_DATA='" VEYRA_MLT_DATA_DIR "' melt 'veyra:" + kProject +
      "' -consumer null terminate_on_pause=1 audio_off=1 "
      "real_time=-" +
      std::to_string(state.range(0));
  for (auto _ : state)
    if (!Run(command)) state.SkipWithError("melt failed");
  Report(state);
}
BENCHMARK(BM_MeltToNullConsumer)->Arg(1)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// gst-launch-1.0 with frames in flight (1 renders one at a time).
void BM_VeyraSrcToFakesink(benchmark::State& state) {
  const std::string command = "env GST_PLUGIN_PATH='" VEYRA_GST_PLUGIN_DIR "' gst-launch-1.0 -q veyrasrc location='" +
                              kProject + "' frames-in-flight=" + std::to_string(state.range(0)) +
                              " name=s s.video ! fakesink sync=false";
  for (auto _ : state)
    if (!Run(command)) state.SkipWithError("gst-launch-1.0 failed");
  Report(state);
}
BENCHMARK(BM_VeyraSrcToFakesink)->Arg(1)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
