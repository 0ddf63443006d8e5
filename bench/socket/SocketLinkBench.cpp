// The socket link beside the in-process link and the engine painting directly, in one
// run: uncached 1920 x 1080 BGRA frames per second, one at a time and four ahead. And
// the control cost of a frame round trip whose pixels cost next to nothing (a 16 x 16
// frame) beside a bare Unix socket round trip of a small message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProcessStat.h"
#include "ScratchFolder.h"
#include "renderserver/FramePainter.h"
#include "renderserver/RenderServer.h"
#include "veyra/LinkClient.h"
#include "veyra/SplicaServer.h"

namespace {

constexpr const char* kID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";

template <class T>
class Answer {
 public:
  // Woken after the lock is released, as the plug-in's gate does, so that the waiting
  // thread does not wake only to wait for the mutex.
  void Set(T value) {
    {
      std::lock_guard lock(mMutex);
      mValue = std::move(value);
      mDone = true;
    }
    mCondition.notify_all();
  }
  T Wait() {
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [&] { return mDone; });
    return mValue;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mDone = false;
  T mValue{};
};

// A renderer of `width` x `height` over the transport `link` (VEYRA_LINK is read when
// the connection opens).
boost::shared_ptr<veyra::VideoRenderer> MakeRenderer(const char* link, std::int32_t width, std::int32_t height) {
  ::setenv("VEYRA_LINK", link, 1);
  veyra::renderserver::RegisterInProcessRenderServer();
  const auto path = scratch::ProcessScratchFolder("socket-bench") / "bench.splx";
  std::ofstream(path) << R"({"application": "Splica", "sources": [{"id": ")" << kID
                      << R"(", "duration": 3600, "frameRate": 25, "frame": {"x": 0, "y": 0, "width": 1920, "height": 1080}}]})";
  Answer<boost::shared_ptr<veyra::SplicaServer>> typed;
  veyra::SplicaServer::CreateVeyraServer([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::SplicaServer> s) { typed.Set(s); }, 0);
  const auto splica = typed.Wait();
  if (!splica) return nullptr;
  Answer<boost::shared_ptr<veyra::Server>> server;
  splica->Connect([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::Server> s) { server.Set(s); }, -1);
  Answer<boost::shared_ptr<veyra::Project>> project;
  server.Wait()->OpenProject([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::Project> p) { project.Set(p); },
                             nuvcore::filesupport::File(nuvcore::utility::ToUTF16(path.string())));
  Answer<boost::shared_ptr<veyra::Source>> source;
  project.Wait()->GetSource([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::Source> s) { source.Set(s); },
                            nuvcore::utility::Guid(std::string_view(kID)));
  veyra::VideoRenderOptions options;
  options.SetBounds(width, height);
  options.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_8u});
  Answer<boost::shared_ptr<veyra::VideoRenderer>> made;
  source.Wait()->GetVideoRenderer([&](veyra::ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer> r) { made.Set(r); }, options);
  return made.Wait();
}

boost::shared_ptr<veyra::VideoRenderer> Renderer(const std::string& link, std::int32_t width) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::int32_t>, boost::shared_ptr<veyra::VideoRenderer>> made;
  std::lock_guard lock(mutex);
  auto& renderer = made[{link, width}];
  if (!renderer) renderer = MakeRenderer(link.c_str(), width, width == 1920 ? 1080 : width);
  return renderer;
}

// What a run cost both ends of the link per frame, as counters: processor time of the
// host process and of the spawned server (none in process, where the server is the
// host), and their threads' sleeps (voluntary context switches: each wait for a message,
// a task or an answer that was not there yet).
class CostPerFrame {
 public:
  CostPerFrame() : mServer(benchstat::SpawnedServer()), mHostBefore(benchstat::CostOf()), mServerBefore(ServerCost()) {}
  void Report(benchmark::State& state) const {
    const auto host = benchstat::CostOf() - mHostBefore;
    const auto server = ServerCost() - mServerBefore;
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_us/frame"] = (host.Seconds() + server.Seconds()) * 1e6 / frames;
    state.counters["host_sleeps/frame"] = double(host.voluntarySwitches) / frames;
    state.counters["server_sleeps/frame"] = double(server.voluntarySwitches) / frames;
  }

 private:
  benchstat::ProcessCost ServerCost() const { return mServer ? benchstat::CostOf(mServer) : benchstat::ProcessCost{}; }
  const pid_t mServer;
  const benchstat::ProcessCost mHostBefore;
  const benchstat::ProcessCost mServerBefore;
};

void RenderLoop(benchmark::State& state, const boost::shared_ptr<veyra::VideoRenderer>& renderer) {
  if (!renderer) {
    state.SkipWithError("no renderer (is veyra-render-server built?)");
    return;
  }
  std::int64_t frame = 0;
  const CostPerFrame cost;
  for (auto _ : state) {
    Answer<boost::shared_ptr<xlane::BinaryReference>> block;
    renderer->RenderVideo([&](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> b, std::int32_t) { block.Set(b); },
                          nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(frame++ % 90000, 25));
    const auto delivered = block.Wait();
    if (!delivered) {
      state.SkipWithError("render failed");
      return;
    }
    benchmark::DoNotOptimize(delivered->GetData()[0]);
  }
  cost.Report(state);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Frames asked `depth` ahead, as a host that plays a clip renders ahead (the pending
// renders of an asynchronous frame request): the link's latency is hidden and the
// server paints up to `depth` frames at once on its workers.
void RenderAheadLoop(benchmark::State& state, const boost::shared_ptr<veyra::VideoRenderer>& renderer, std::size_t depth) {
  if (!renderer) {
    state.SkipWithError("no renderer (is veyra-render-server built?)");
    return;
  }
  using Delivery = Answer<boost::shared_ptr<xlane::BinaryReference>>;
  std::deque<std::shared_ptr<Delivery>> inFlight;
  std::int64_t frame = 0;
  const CostPerFrame cost;
  for (auto _ : state) {
    while (inFlight.size() < depth) {
      auto delivery = std::make_shared<Delivery>();
      renderer->RenderVideo([delivery](nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference> b, std::int32_t) { delivery->Set(b); },
                            nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(frame++ % 90000, 25));
      inFlight.push_back(std::move(delivery));
    }
    const auto delivered = inFlight.front()->Wait();
    inFlight.pop_front();
    if (!delivered) {
      state.SkipWithError("render failed");
      break;
    }
    benchmark::DoNotOptimize(delivered->GetData()[0]);
  }
  for (const auto& delivery : inFlight) delivery->Wait();
  cost.Report(state);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Uncached 1080p frames.
void BM_Frames1080p_Socket(benchmark::State& state) { RenderLoop(state, Renderer("spawn", 1920)); }
void BM_Frames1080p_InProcess(benchmark::State& state) { RenderLoop(state, Renderer("inproc", 1920)); }
void BM_Frames1080p_Direct(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(std::size_t(1920) * 1080 * 4);
  std::int64_t frame = 0;
  for (auto _ : state) {
    veyra::renderserver::PaintFrame(frame++ % 90000, 1920, 1080, nuvmediatypes::kPixelFormat_BGRA_8u, pixels.data(), 1920 * 4);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Direct painting handed to another thread, one frame at a time: a painter thread
// sleeps until it is asked for a frame, paints it and wakes the asking thread, which
// waits meanwhile. The least a blocking frame over any link costs (two wake-ups beside
// the paint, no messages), and the like-with-like baseline of the links' one-at-a-time
// rates: `paint_us/frame`, the time inside the painting alone, shows what a paint costs
// on a thread just woken against BM_Frames1080p_Direct's back-to-back paints.
void BM_Frames1080p_DirectHandedOff(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(std::size_t(1920) * 1080 * 4);
  std::mutex mutex;
  std::condition_variable_any asked;
  std::condition_variable painted;
  std::optional<std::int64_t> wanted;
  bool done = false;
  std::chrono::nanoseconds painting{0};
  std::jthread painter([&](std::stop_token stop) {
    std::unique_lock lock(mutex);
    while (asked.wait(lock, stop, [&] { return wanted.has_value(); })) {
      const std::int64_t frame = *std::exchange(wanted, std::nullopt);
      lock.unlock();
      const auto began = std::chrono::steady_clock::now();
      veyra::renderserver::PaintFrame(frame, 1920, 1080, nuvmediatypes::kPixelFormat_BGRA_8u, pixels.data(), 1920 * 4);
      const auto took = std::chrono::steady_clock::now() - began;
      lock.lock();
      painting += took;
      done = true;
      lock.unlock();
      painted.notify_one();
      lock.lock();
    }
  });
  std::int64_t frame = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      wanted = frame++ % 90000;
      done = false;
    }
    asked.notify_one();
    std::unique_lock lock(mutex);
    painted.wait(lock, [&] { return done; });
    benchmark::DoNotOptimize(pixels[0]);
  }
  painter.request_stop();
  painter.join();
  const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["paint_us/frame"] = std::chrono::duration<double, std::micro>(painting).count() / frames;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frames1080p_Direct)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames1080p_DirectHandedOff)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames1080p_InProcess)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames1080p_Socket)->UseRealTime()->Unit(benchmark::kMillisecond);
// Four frames in flight.
void BM_Frames1080p_InProcessAhead4(benchmark::State& state) { RenderAheadLoop(state, Renderer("inproc", 1920), 4); }
void BM_Frames1080p_SocketAhead4(benchmark::State& state) { RenderAheadLoop(state, Renderer("spawn", 1920), 4); }
BENCHMARK(BM_Frames1080p_InProcessAhead4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames1080p_SocketAhead4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The control cost of one frame round trip (a 16 x 16 frame: the block is reused and
// its pixels cost almost nothing).
void BM_RoundTrip_SocketLink(benchmark::State& state) { RenderLoop(state, Renderer("spawn", 16)); }
// A bare Unix socket round trip of a 64-byte message to a thread that answers it.
void BM_RoundTrip_BareUnixSocket(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::jthread echo([fd = pair[1]] {
    char message[64];
    while (::read(fd, message, sizeof message) == ssize_t(sizeof message))
      if (::write(fd, message, sizeof message) != ssize_t(sizeof message)) break;
  });
  char message[64] = {};
  for (auto _ : state) {
    if (::write(pair[0], message, sizeof message) != ssize_t(sizeof message) || ::read(pair[0], message, sizeof message) != ssize_t(sizeof message)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  ::shutdown(pair[0], SHUT_RDWR);
  echo.join();
  ::close(pair[0]);
  ::close(pair[1]);
  state.counters["round trips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundTrip_BareUnixSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip_SocketLink)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// VEYRA_BENCH_FRAMES=N adds BM_Frames1080p_SocketCount: exactly N uncached 1080p frames
// through the socket link (bench/gstreamer-shm.sh compares the same count).
int main(int argc, char** argv) {
  if (const char* frames = std::getenv("VEYRA_BENCH_FRAMES")) {
    const long count = std::strtol(frames, nullptr, 10);
    if (count > 0)
      benchmark::RegisterBenchmark("BM_Frames1080p_SocketCount", BM_Frames1080p_Socket)
          ->Iterations(count)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
