// A linked clip through the plug-in while its spawned render server is killed again and
// again: four host threads ask for frames as a host playing the clip does (each its own
// run of frames, at its own pace, none cached), and every `--kill-every` seconds the
// server is killed with SIGKILL. Reports, for each period between kills, the frames
// asked for, those that failed or showed another frame, the longest request, how soon
// after the kill the first frame came (from any thread), and the process's resident
// memory, descriptors, mappings and threads; and the same over the whole run.
//
//   build/bin/restart_soak [--minutes 15] [--kill-every 30] [--size 640x360] [--pace-ms 20]
//
// Goals: no request over 1 s, frames again within 100 ms of a kill, no failure, and flat
// memory and descriptors. It runs by hand (about --minutes), not in CI.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessResources.h"
#include "ScratchFolder.h"
#include "Quor/IVideoFrame.h"
#include "Quor/MediaTypes.h"
#include "Zyl/StationUtils.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvcore/debug/Trace.h"
#include "veyra/LinkClient.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  double minutes = 15;
  double killEvery = 30;
  int width = 640;
  int height = 360;
  int paceMilliseconds = 20;
};

Settings ReadSettings(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--minutes") settings.minutes = std::stod(value);
    else if (name == "--kill-every") settings.killEvery = std::stod(value);
    else if (name == "--pace-ms") settings.paceMilliseconds = std::stoi(value);
    else if (name == "--size") std::sscanf(value.c_str(), "%dx%d", &settings.width, &settings.height);
    else {
      std::fprintf(stderr, "restart_soak: unknown option %s\n", name.c_str());
      std::exit(2);
    }
  }
  return settings;
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// What the host threads did in one period between kills. Guarded by Tally::mutex.
struct Period {
  std::int64_t frames = 0, failed = 0, wrong = 0;
  double longestMs = 0;
  Clock::time_point killedAt{};
  double firstFrameMs = -1;  // from the kill to the first frame that came after it
};

struct Tally {
  std::mutex mutex;
  std::vector<Period> periods{1};
};

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = ReadSettings(argc, argv);
  ::setenv("VEYRA_LINK", "spawn", 0);
  nuvcore::debug::SetTraceToStandardError(false);
  // The host cache keeps about 64 frames: it fills early and evicts from then on.
  Pixa::SharedVideoFrameCache::Instance().SetBudget(std::size_t(settings.width) * settings.height * 4 * 64);

  const scratch::ScratchFolder folder("restart-soak");
  const std::filesystem::path project = folder / "soak.splx";
  const nuvcore::utility::Guid id{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
  std::ofstream(project) << R"({"application": "Splica", "sources": [{"id": ")" << id.AsStdString()
                         << R"(", "name": "Soak", "duration": 100000, "frameRate": 24, "frame": {"x": 0, "y": 0, "width": )"
                         << settings.width << R"(, "height": )" << settings.height << "}}]}\n";

  Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo> info;
  if (VeyraMedia::VeyraMediaInfo::Create(info, nuvcore::utility::ToUTF16(project.string()), id) != 0) {
    std::fprintf(stderr, "restart_soak: the clip did not open: %s\n", veyra::LinkClient::LastConnectionError().c_str());
    return 1;
  }
  const auto clip = info->GetSource(Quor::kMediaType_Video).Query<Hulm::IVideoSource>();
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = settings.width;
  record.bottom = settings.height;
  constexpr std::int64_t kTicksPerFrame = 705'600'000 / 24;

  Tally tally;
  std::atomic<bool> running{true};
  std::vector<std::jthread> hosts;
  for (int thread = 0; thread < 4; ++thread) {
    hosts.emplace_back([&, thread] {
      // Each thread plays a run of its own, far from the others', so that no frame is cached.
      for (std::int64_t index = std::int64_t(thread) * 500'000; running.load(); ++index) {
        const auto asked = Clock::now();
        Zyl::InterfaceRef<Quor::IVideoFrame> frame;
        const bool ok = Zyl::Succeeded(clip->GetFrame(nuvmediatypes::TickTime(index * kTicksPerFrame), &record,
                                                      Quor::BinaryData(), false, frame)) &&
                        frame;
        const auto answered = Clock::now();
        bool right = false;
        if (ok) {
          const std::uint8_t* p = frame->GetPixels();
          right = (std::int64_t(p[0]) | std::int64_t(p[1]) << 8 | std::int64_t(p[2]) << 16) == (index & 0xFFFFFF);
        }
        frame.Reset();
        {
          const std::lock_guard lock(tally.mutex);
          Period& period = tally.periods.back();
          ++period.frames;
          period.failed += ok ? 0 : 1;
          period.wrong += ok && !right ? 1 : 0;
          period.longestMs = std::max(period.longestMs, Milliseconds(answered - asked));
          if (ok && period.killedAt != Clock::time_point{} && period.firstFrameMs < 0 && answered > period.killedAt)
            period.firstFrameMs = Milliseconds(answered - period.killedAt);
        }
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(settings.paceMilliseconds));
      }
    });
  }

  std::printf("%8s %8s %7s %6s %10s %12s %8s %6s %8s %7s\n", "t_s", "frames", "failed", "wrong", "longest_ms",
              "first_after_ms", "rss_MiB", "fds", "mappings", "threads");
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.minutes * 60));
  const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.killEvery));
  Period total;
  double worstFirst = 0;
  for (auto next = start + every; next < end; next += every) {
    std::this_thread::sleep_until(next);
    const int server = veyra::LinkClient::ServerProcessID();
    Period done;
    {
      const std::lock_guard lock(tally.mutex);
      if (server > 0) ::kill(server, SIGKILL);
      done = tally.periods.back();
      tally.periods.push_back(Period{});
      tally.periods.back().killedAt = Clock::now();
    }
    // Measured as the kill comes: what the process holds after a period of play.
    std::printf("%8.0f %8lld %7lld %6lld %10.1f %12.1f %8.1f %6zu %8zu %7zu\n",
                std::chrono::duration<double>(Clock::now() - start).count(), static_cast<long long>(done.frames),
                static_cast<long long>(done.failed), static_cast<long long>(done.wrong), done.longestMs, done.firstFrameMs,
                ResidentMiB(), processresources::OpenDescriptors(), processresources::MemoryMappings(),
                processresources::Threads());
    std::fflush(stdout);
    total.frames += done.frames;
    total.failed += done.failed;
    total.wrong += done.wrong;
    total.longestMs = std::max(total.longestMs, done.longestMs);
    worstFirst = std::max(worstFirst, done.firstFrameMs);
  }
  std::this_thread::sleep_until(end);
  running = false;
  hosts.clear();
  {
    const Period& last = tally.periods.back();
    total.frames += last.frames;
    total.failed += last.failed;
    total.wrong += last.wrong;
    total.longestMs = std::max(total.longestMs, last.longestMs);
    worstFirst = std::max(worstFirst, last.firstFrameMs);
  }
  std::printf("total: %lld frames, %lld failed, %lld wrong, %zu kills; longest request %.1f ms; first frame after a kill "
              "within %.1f ms at worst; at the end %.1f MiB resident, %zu descriptors\n",
              static_cast<long long>(total.frames), static_cast<long long>(total.failed),
              static_cast<long long>(total.wrong), tally.periods.size() - 1, total.longestMs, worstFirst, ResidentMiB(),
              processresources::OpenDescriptors());
  info.Reset();
  veyra::LinkClient::Shutdown();
  return total.failed == 0 && total.wrong == 0 ? 0 : 1;
}
