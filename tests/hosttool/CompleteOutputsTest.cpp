// veyra-host never leaves a broken file under a final name: runs interrupted by SIGINT,
// SIGTERM and SIGHUP at random moments (the tool alone, or its whole process group with
// the render server, as Ctrl-C in a terminal does), and runs that fill a small file
// system, keep only complete files, a manifest of exactly the frames on disk, no
// temporary file, and say what was kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"
#include "OutputFiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hostrun::RunShell;

// HD frames take long enough to be caught half written; each block of sound is answered
// late, so that a sound run lasts a few seconds without writing much.
constexpr const char* kProject = R"({"application": "Splica", "sources": [
  {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Long", "duration": 20, "frameRate": 24,
   "frame": {"width": 1920, "height": 1080}, "audio": {"sampleRate": 48000, "channels": [100, 101]}}],
  "faults": {"RenderAudio": {"delayMs": 10}}})";

struct Finished {
  int status = -1;  // exit status; -1 when it did not exit normally
  int killedBy = 0;  // the signal that ended it without a word: one that came before it took them
  std::string err;
  // Ended by the signal as asked: stopped with 128 + its number, or, for a signal that came
  // before the tool had started (it takes them at once), ended by it with nothing written.
  bool StoppedBy(int signal) const { return status == 128 + signal || (status == -1 && killedBy == signal); }
};

// veyra-host in a process group of its own, with the clean environment of RunHost.
class Running {
 public:
  Running(const std::string& arguments, const fs::path& errFile) : mErrFile(errFile) {
    const std::string line = "exec env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_DEBUG_DB -u VEYRA_LANGUAGE -u VEYRA_TRACE "
                             "-u VEYRA_TRACE_STDERR -u VEYRA_LINK -u VEYRA_EXAMPLES -u VEYRA_FRAME_CACHE_MB " +
                             hostrun::TestTransportSetting() + "'" + VEYRA_HOST_BINARY + "' " + arguments + " >/dev/null 2>'" +
                             errFile.string() + "'";
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    if (::posix_spawn(&mPid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) mPid = -1;
    posix_spawnattr_destroy(&attributes);
  }
  ~Running() {
    if (mPid > 0) {
      ::kill(-mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
  }
  bool Started() const { return mPid > 0; }
  // Sends the signal to the tool, or to its whole process group.
  void Signal(int signal, bool group) const { ::kill(group ? -mPid : mPid, signal); }
  // Waits for the end, at most 30 s (then the group is killed and the test fails).
  Finished Wait() {
    Finished finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(mPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "veyra-host did not end within 30 s of the signal";
        return finished;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mPid = -1;
    // Its render server may outlive it a moment; nothing else of the group matters.
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream err(mErrFile);
    finished.err.assign(std::istreambuf_iterator<char>(err), {});
    return finished;
  }

 private:
  fs::path mErrFile;
  pid_t mPid = -1;
};

// Every file under `folder` whose name is a temporary output's.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;  // a file of a running tool may go while the folder is read
  for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error))
    if (entry->path().filename().string().find(".part-") != std::string::npos) found.push_back(entry->path().string());
  return found;
}

// The frame indices of the PNG files in `folder`, each read in full (a cut-off file fails).
std::set<std::int64_t> CompleteFrames(const fs::path& folder) {
  std::set<std::int64_t> frames;
  if (!fs::exists(folder)) return frames;
  static const std::regex kName("frame-([0-9]+)\\.png");
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::smatch match;
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, match, kName)) continue;
    const outputfiles::Picture picture = outputfiles::ReadPng(entry.path());
    EXPECT_EQ(picture.CodedIndex(), std::stoll(match[1])) << name;
    frames.insert(std::stoll(match[1]));
  }
  return frames;
}

// The frame indices a manifest lists, in its order.
std::vector<std::int64_t> ManifestFrames(const fs::path& manifest) {
  std::vector<std::int64_t> frames;
  std::ifstream file(manifest);
  static const std::regex kIndex("\"index\":([0-9]+)");
  for (std::string line; std::getline(file, line);) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, kIndex)) << line;
    if (!match.empty()) frames.push_back(std::stoll(match[1]));
  }
  return frames;
}

// What a stopped frames run left: complete frames only, listed by the manifest exactly and
// in the order asked, the count said, no sheet, nothing temporary.
void ExpectOnlyCompleteFrames(const fs::path& folder, const std::string& err) {
  const std::set<std::int64_t> onDisk = CompleteFrames(folder / "frames");
  EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(folder / "sheet.png"));
  if (onDisk.empty()) {
    EXPECT_NE(err.find("no frame was complete, so none was kept; no manifest was written"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder / "m.jsonl"));
    return;
  }
  EXPECT_NE(err.find("kept the " + std::to_string(onDisk.size()) + (onDisk.size() == 1 ? " frame" : " frames") +
                     " that were complete (of 400) in " + (folder / "frames").string() + ", listed in the manifest " +
                     (folder / "m.jsonl").string() + "; no contact sheet was written"),
            std::string::npos)
      << err;
  const std::vector<std::int64_t> listed = ManifestFrames(folder / "m.jsonl");
  EXPECT_EQ(std::set<std::int64_t>(listed.begin(), listed.end()), onDisk);
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << "in the order asked";
  EXPECT_EQ(listed.size(), onDisk.size()) << "each once";
}

struct Stop {
  int signal;
  const char* name;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class InterruptedRun : public ::testing::TestWithParam<Stop> {
 protected:
  // A moment from the start of the run up to well into its frames or sound.
  int RandomMoment(int most) {
    return std::uniform_int_distribution<int>(0, most)(mRandom);
  }
  void SetUp() override {
    const auto seed = std::random_device{}();
    mRandom.seed(seed);
    RecordProperty("seed", std::to_string(seed));
  }

  hostrun::TestFolder folder;
  std::mt19937 mRandom;
};

TEST_P(InterruptedRun, AFramesRunKeepsTheCompleteFramesAndTheirManifest) {
  const std::string project = folder.Write("long.splx", kProject);
  for (const bool group : {false, true}) {
    const fs::path run = folder.Path() / (group ? "group" : "tool");
    fs::create_directories(run);
    const int moment = RandomMoment(800);
    SCOPED_TRACE(std::string(group ? "process group" : "the tool alone") + ", after " + std::to_string(moment) + " ms");
    Running tool("frames " + project + " --frames 0:400 --threads 2 --manifest '" + (run / "m.jsonl").string() +
                     "' --sheet '" + (run / "sheet.png").string() + "' --out '" + (run / "frames").string() + "'",
                 run / "stderr");
    ASSERT_TRUE(tool.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(moment));
    tool.Signal(GetParam().signal, group);
    const Finished finished = tool.Wait();
    fs::remove(run / "stderr");
    EXPECT_TRUE(finished.StoppedBy(GetParam().signal)) << finished.status << " " << finished.killedBy << "\n" << finished.err;
    if (finished.killedBy != 0) {
      EXPECT_FALSE(fs::exists(run / "frames")) << "killed before it started, yet it wrote";
      continue;
    }
    EXPECT_NE(finished.err.find(std::string("veyra-host frames: interrupted by ") + GetParam().name), std::string::npos)
        << finished.err;
    EXPECT_EQ(finished.err.find("error 0x"), std::string::npos) << finished.err;
    // A signal during the import leaves the run nothing to keep and nothing to say about it.
    if (fs::exists(run / "frames")) ExpectOnlyCompleteFrames(run, finished.err);
    EXPECT_EQ(Leftovers(run), std::vector<std::string>());
  }
}

TEST_P(InterruptedRun, ASoundRunLeavesNoFile) {
  const std::string project = folder.Write("long.splx", kProject);
  const fs::path wav = folder.Path() / "long.wav";
  for (const bool group : {false, true}) {
    const int moment = RandomMoment(1500);
    SCOPED_TRACE(std::string(group ? "process group" : "the tool alone") + ", after " + std::to_string(moment) + " ms");
    Running tool("audio " + project + " --out '" + wav.string() + "'", folder.Path() / "stderr");
    ASSERT_TRUE(tool.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(moment));
    tool.Signal(GetParam().signal, group);
    const Finished finished = tool.Wait();
    fs::remove(folder.Path() / "stderr");
    EXPECT_TRUE(finished.StoppedBy(GetParam().signal)) << finished.status << " " << finished.killedBy << "\n" << finished.err;
    if (finished.killedBy == 0) {
      EXPECT_NE(finished.err.find(std::string("veyra-host audio: interrupted by ") + GetParam().name), std::string::npos)
          << finished.err;
    }
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>());
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(Stop{SIGINT, "SIGINT"}, Stop{SIGTERM, "SIGTERM"}, Stop{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that cannot stop (its frames wait on a render server that answers a minute late)
// ends at once on a second signal, and still leaves no temporary file; a second signal
// that comes with the first (as `timeout` hands one on twice) is the same request.
TEST(InterruptedTwice, ASecondSignalEndsARunThatCannotStop) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("stuck.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Stuck", "duration": 20, "frameRate": 24,
     "frame": {"width": 64, "height": 36}}], "faults": {"RenderVideo": {"delayMs": 60000}}})");
  Running tool("frames " + project + " --frames 0:40 --threads 2 --manifest '" + (folder.Path() / "m.jsonl").string() +
                   "' --out '" + (folder.Path() / "frames").string() + "'",
               folder.Path() / "stderr");
  ASSERT_TRUE(tool.Started());
  // Into the frames: the manifest is begun just before the first frame is asked for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Leftovers(folder.Path()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(Leftovers(folder.Path()).empty()) << "the manifest was not begun within 10 s";
  const auto first = std::chrono::steady_clock::now();
  tool.Signal(SIGINT, false);
  tool.Signal(SIGINT, false);
  // Well past the time a second signal counts as the same, well before the run's 5 s.
  std::this_thread::sleep_until(first + std::chrono::milliseconds(1200));
  tool.Signal(SIGINT, false);
  const Finished finished = tool.Wait();
  const auto took = std::chrono::steady_clock::now() - first;
  fs::remove(folder.Path() / "stderr");
  EXPECT_EQ(finished.status, 130) << finished.err;
  EXPECT_LT(took, std::chrono::seconds(4)) << "ended by the second signal, not by the wait of 5 s";
  EXPECT_NE(finished.err.find("veyra-host frames: interrupted by SIGINT; a second signal ends it now: the files it had "
                              "not finished were removed"),
            std::string::npos)
      << finished.err;
  EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>());
}

// The frames a run that cannot stop had completed stay with a manifest of exactly them,
// though its ending does not wait for the run: the frames in flight never come.
TEST(InterruptedTwice, TheFramesKeptByARunThatCannotStopKeepTheirManifest) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("stuck.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Stuck", "duration": 20, "frameRate": 24,
     "frame": {"width": 64, "height": 36}}], "faults": {"RenderVideo": {"delayMs": 60000, "skip": 3}}})");
  const fs::path frames = folder.Path() / "frames", manifest = folder.Path() / "m.jsonl";
  Running tool("frames " + project + " --frames 0:40 --threads 1 --manifest '" + manifest.string() + "' --out '" +
                   frames.string() + "'",
               folder.Path() / "stderr");
  ASSERT_TRUE(tool.Started());
  const auto written = [&] {
    std::error_code error;
    return fs::exists(frames / "frame-000002.png", error);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!written() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(written()) << "the first three frames were not written within 10 s";
  const auto first = std::chrono::steady_clock::now();
  tool.Signal(SIGINT, false);
  std::this_thread::sleep_until(first + std::chrono::milliseconds(1200));
  tool.Signal(SIGINT, false);
  const Finished finished = tool.Wait();
  fs::remove(folder.Path() / "stderr");
  EXPECT_EQ(finished.status, 130) << finished.err;
  EXPECT_NE(finished.err.find("a second signal ends it now"), std::string::npos) << finished.err;
  EXPECT_EQ(CompleteFrames(frames), (std::set<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(ManifestFrames(manifest), (std::vector<std::int64_t>{0, 1, 2})) << "the manifest lists the frames kept";
  EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>());
}

// A file system of `kilobytes` at `mount` for the command line `inside`; the files it
// leaves are copied to `copy`. Empty when no such file system can be made here (no mount
// namespace for this user).
std::optional<hostrun::RunResult> OnASmallFileSystem(const fs::path& mount, int kilobytes, const std::string& inside,
                                                     const fs::path& copy) {
  fs::create_directories(mount);
  fs::create_directories(copy);
  const auto probe = RunShell("unshare -r -m sh -c 'mount -t tmpfs -o size=16k tmpfs \"" + mount.string() + "\"'");
  if (probe.status != 0) return std::nullopt;
  return RunShell("unshare -r -m sh -c 'mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k tmpfs \"" +
                  mount.string() + "\" && { " + inside + "; status=$?; cp -a \"" + mount.string() + "/.\" \"" +
                  copy.string() + "/\"; exit $status; }'");
}

// The tool line for OnASmallFileSystem: as RunHost runs it.
std::string HostLine(const std::string& arguments) {
  return "env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_DEBUG_DB -u VEYRA_LANGUAGE -u VEYRA_TRACE -u VEYRA_TRACE_STDERR "
         "-u VEYRA_LINK -u VEYRA_EXAMPLES -u VEYRA_FRAME_CACHE_MB " +
         hostrun::TestTransportSetting() + "\"" + VEYRA_HOST_BINARY + "\" " + arguments;
}

TEST(FullFileSystem, AFramesRunKeepsTheCompleteFramesAndSaysWhyItStopped) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("hd.splx", kProject);
  const fs::path mount = folder.Path() / "small";
  const fs::path copy = folder.Path() / "left";
  const auto result = OnASmallFileSystem(
      mount, 200,
      HostLine("frames " + project + " --frames 0:400 --threads 2 --manifest \"" + (mount / "m.jsonl").string() +
               "\" --sheet \"" + (mount / "sheet.png").string() + "\" --out \"" + (mount / "frames").string() + "\""),
      copy);
  if (!result) GTEST_SKIP() << "no small file system can be mounted here (unshare -r -m and tmpfs)";
  EXPECT_EQ(result->status, 1) << result->err;
  EXPECT_NE(result->err.find("No space left on device"), std::string::npos) << result->err;
  EXPECT_NE(result->err.find("The run stopped: "), std::string::npos) << result->err;
  EXPECT_EQ(Leftovers(copy), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(copy / "sheet.png"));
  const std::set<std::int64_t> onDisk = CompleteFrames(copy / "frames");
  EXPECT_GT(onDisk.size(), 0u);
  EXPECT_LT(onDisk.size(), 400u);
  // The manifest, when there was room for it, lists exactly the frames on disk.
  if (fs::exists(copy / "m.jsonl")) {
    const std::vector<std::int64_t> listed = ManifestFrames(copy / "m.jsonl");
    EXPECT_EQ(std::set<std::int64_t>(listed.begin(), listed.end()), onDisk);
    EXPECT_NE(result->err.find("listed in the manifest"), std::string::npos) << result->err;
  } else {
    EXPECT_NE(result->err.find("the manifest was not written: "), std::string::npos) << result->err;
  }
}

// A manifest that runs out of room stops the run; the frames it had named files for stay,
// and the count said is the count on disk.
TEST(FullFileSystem, AManifestWithoutRoomStopsTheRunAndTheCountSaidIsTheCountOnDisk) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("small.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Small", "duration": 100, "frameRate": 24,
     "frame": {"width": 64, "height": 36}}]})");
  const fs::path mount = folder.Path() / "small";
  const fs::path frames = folder.Path() / "frames";
  const auto result = OnASmallFileSystem(mount, 16,
                                         HostLine("frames " + project + " --frames 0:2000 --threads 4 --manifest \"" +
                                                  (mount / "m.jsonl").string() + "\" --out \"" + frames.string() + "\""),
                                         folder.Path() / "left");
  if (!result) GTEST_SKIP() << "no small file system can be mounted here (unshare -r -m and tmpfs)";
  EXPECT_EQ(result->status, 1) << result->err;
  const std::set<std::int64_t> onDisk = CompleteFrames(frames);
  EXPECT_NE(result->err.find("kept the " + std::to_string(onDisk.size()) + " frames that were complete (of 2000) in " +
                             frames.string() + "; the manifest was not written: "),
            std::string::npos)
      << result->err;
  EXPECT_EQ(result->err.find(".."), std::string::npos) << result->err;
  EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>());
}

TEST(FullFileSystem, ASoundRunLeavesNoFileAndSaysWhy) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("long.splx", kProject);
  const fs::path mount = folder.Path() / "small";
  const fs::path copy = folder.Path() / "left";
  const auto result =
      OnASmallFileSystem(mount, 256, HostLine("audio " + project + " --seconds 2 --out \"" + (mount / "a.wav").string() + "\""), copy);
  if (!result) GTEST_SKIP() << "no small file system can be mounted here (unshare -r -m and tmpfs)";
  EXPECT_EQ(result->status, 1) << result->err;
  EXPECT_NE(result->err.find("No space left on device"), std::string::npos) << result->err;
  EXPECT_NE(result->err.find("The run stopped: nothing was kept"), std::string::npos) << result->err;
  EXPECT_TRUE(fs::is_empty(copy)) << "neither the file nor a temporary one";
}

}  // namespace
