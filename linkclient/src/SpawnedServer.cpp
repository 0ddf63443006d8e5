/*
 * Starts, watches and ends one child process, and limits how often it is started again. Ensure
 * leads the way: it returns the path of a live server, refuses during a back-off, or lets
 * StartLocked spawn one and wait for its ready line. Deaths are noticed by polling, when
 * RunningLocked reaps the child, and go to RecordDeathLocked, which decides on the next back-off.
 * Methods ending in Locked expect the caller to hold mMutex, which guards all the state.
 */
#include "SpawnedServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LibraryLocation.h"
#include "linkwire/SocketPlace.h"
#include "linkwire/SpinWait.h"
#include "nuvcore/debug/Trace.h"

extern char** environ;

namespace veyra {
namespace {

// Starting is bounded: a server that neither listens nor fails in this time is stuck.
constexpr int kReadyLimitMilliseconds = 20000;

// An empty variable counts as unset. The default path is joined without a separator, so the
// library folder has to end in a slash.
std::string ServerProgram() {
  if (const char* chosen = std::getenv("VEYRA_RENDER_SERVER"); chosen && *chosen) return chosen;
  return LinkLibraryFolder() + "../bin/veyra-render-server";
}

std::string ErrnoText(int error) { return std::strerror(error); }

void TraceLine(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraLink", 0, text);
}

std::string Seconds(std::chrono::steady_clock::duration span) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(span).count());
  return text;
}

// How a reaped server ended: "was killed by signal 9 (Killed)", "exited with status 1".
std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::strsignal(signal);
    return "was killed by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : std::string());
  }
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

// Reads the server's first line on the ready pipe: "ready", "error: …", or nothing (it died).
std::string ReadyLine(int descriptor) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyLimitMilliseconds);
  while (line.find('\n') == std::string::npos) {
    // Worked out anew on each pass, so interrupted polls and partial reads do not extend the
    // limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Has the "error: " form of the server's own failures, so StartLocked reports a timeout the
    // same way.
    if (left <= 0) return "error: it did not start listening within 20 s";
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file means that no process holds the write end any more; what was read so far is
    // returned, possibly nothing.
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

SpawnedServer& SpawnedServer::Instance() {
  static SpawnedServer server;
  return server;
}

// More than a query: a dead child is reaped here, its death recorded and its traces removed. When
// waitpid fails, there is no status to report, so the server is forgotten without counting a
// death.
bool SpawnedServer::RunningLocked() {
  if (mPid <= 0) return false;
  int status = 0;
  const pid_t reaped = ::waitpid(mPid, &status, WNOHANG);
  if (reaped == 0) return true;
  if (reaped == mPid) {
    const auto lived = std::chrono::steady_clock::now() - mStartedAt;
    mUnreplacedDeath = "process " + std::to_string(mPid) + " " + HowItEnded(status) + ", " + Seconds(lived) + " after it started";
    RecordDeathLocked(HowItEnded(status) + ", " + Seconds(lived) + " after it started", lived);
  }
  ForgetLocked();
  return false;
}

void SpawnedServer::RecordDeathLocked(std::string what, std::chrono::steady_clock::duration lived) {
  const auto now = std::chrono::steady_clock::now();
  mDeaths.push_back(Death{now, std::move(what)});
  while (!mDeaths.empty() && now - mDeaths.front().when > mLimits.window) mDeaths.pop_front();
  // A server that lived through the window ends the run of deaths before it.
  if (lived >= mLimits.window) mLoopDeaths = 0;
  // Counted after the reset, so a death that ends a long life is the first of a new run. With a
  // limit of 3, three quick deaths start a back-off, and a quick fourth after it is reported as 4
  // in a row.
  ++mLoopDeaths;
  // The exchange ends probation at the first death after a back-off, however long that server
  // lived; it only failed if it died within the window.
  const bool probationFailed = std::exchange(mOnProbation, false) && lived < mLimits.window;
  if (!probationFailed && static_cast<int>(mDeaths.size()) < mLimits.deaths) return;
  mBackoffReason = "the render server died " + std::to_string(mLoopDeaths) + " times " +
                   (probationFailed ? "in a row, the last soon after it was started again after a pause"
                                    : "within " + Seconds(mLimits.window)) +
                   " (the last " + mDeaths.back().what + "), so it is not started again for " + Seconds(mLimits.backoff);
  mBackoffUntil = now + mLimits.backoff;
  mOnProbation = true;
  // The next back-off counts from zero again; until then, probation makes a single quick death
  // enough.
  mDeaths.clear();
  TraceLine(mBackoffReason);
}

std::string SpawnedServer::BackoffLocked(std::chrono::steady_clock::time_point now) const {
  if (now >= mBackoffUntil) return {};
  return mBackoffReason + " (" + Seconds(mBackoffUntil - now) + " left)";
}

void SpawnedServer::SetRestartLimits(const RestartLimits& limits) {
  std::lock_guard lock(mMutex);
  mLimits = limits;
}

void SpawnedServer::ForgetLocked() {
  // A killed server leaves its socket behind; nobody else listens at this path.
  if (!mPath.empty()) ::unlink(mPath.c_str());
  // Cleared after the unlink, which needs the path. A reaped process id may be reused by the
  // system, so it must not be waited for or signalled again.
  mPid = 0;
  mPath.clear();
  mLifeline.Reset();
}

// The lock is held through the whole start, so callers arriving together share one server instead
// of starting several, and Stop or ProcessID may wait as long as the start takes.
std::string SpawnedServer::Ensure() {
  std::lock_guard lock(mMutex);
  if (RunningLocked()) return mPath;
  if (const std::string refused = BackoffLocked(std::chrono::steady_clock::now()); !refused.empty())
    throw std::runtime_error(refused);
  try {
    StartLocked();
  } catch (const std::exception& error) {
    // A server that cannot even start counts as one that died at once.
    RecordDeathLocked(error.what(), {});
    throw;
  }
  // Empty on a first start, so nothing is traced then. After a failed restart the text stays until
  // a later start succeeds.
  if (!mUnreplacedDeath.empty())
    TraceLine("the render server was restarted: " + std::exchange(mUnreplacedDeath, {}) + "; the new one is process " +
              std::to_string(mPid));
  return mPath;
}

bool SpawnedServer::WaitGone() { return WaitGoneAt({}); }

void SpawnedServer::NoticeLost(const std::string& path) {
  // An empty path would mean any server to WaitGoneAt, so it is turned away here.
  if (!path.empty()) WaitGoneAt(path);
}

bool SpawnedServer::WaitGoneAt(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    {
      // Taken for each check and released before the sleep, so other callers can go on between
      // polls.
      std::lock_guard lock(mMutex);
      // Another server runs by now: the one at `path` was dealt with.
      if (!path.empty() && path != mPath) return true;
      if (!RunningLocked()) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SpawnedServer::StartLocked() {
  const std::string program = ServerProgram();
  if (::access(program.c_str(), X_OK) != 0)
    throw std::runtime_error("the render server program " + program + " cannot be run: " + ErrnoText(errno) +
                             " (set VEYRA_RENDER_SERVER to its path)");
  // The counter goes up even when a start fails, so this process does not use a path twice: the
  // second start in process 4711 gets render-4711-2.sock.
  const std::string path = wire::PrivateSocketFolder() + "/render-" + std::to_string(::getpid()) + "-" + std::to_string(++mStarts) + ".sock";
  int ready[2], lifeline[2];
  // Close-on-exec keeps both ends out of other programs the host starts; the copies that dup2
  // makes at 3 and 4 do not inherit the flag, so the server keeps those.
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2(): " + ErrnoText(errno));
  wire::UniqueFd readyRead(ready[0]), readyWrite(ready[1]);
  if (::pipe2(lifeline, O_CLOEXEC) != 0) throw std::runtime_error("pipe2(): " + ErrnoText(errno));
  wire::UniqueFd lifelineRead(lifeline[0]), lifelineWrite(lifeline[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, readyWrite.Get(), 3);
  posix_spawn_file_actions_adddup2(&actions, lifelineRead.Get(), 4);
  // Nothing else of the host reaches the server, whether or not it was opened close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 5);
  std::string arguments[] = {program, "--socket", path, "--ready-fd", "3", "--lifeline-fd", "4"};
  char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                  arguments[4].data(), arguments[5].data(), arguments[6].data(), nullptr};
  // The server's trace lines stay off the host's standard error: the link client traces
  // the failures the server answers, as the in-process engine does. The server polls as
  // long as this process does, and a polling setting it cannot use is said once, here.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view setting(*entry);
    // The "=" is part of the match, so a longer name with the same beginning is kept. The old
    // entries are dropped because duplicates would leave it open which value the server reads.
    if (setting.rfind("VEYRA_TRACE_STDERR=", 0) != 0 && setting.rfind("VEYRA_LINK_SPIN_US=", 0) != 0)
      environment.emplace_back(setting);
  }
  environment.emplace_back("VEYRA_TRACE_STDERR=0");
  environment.emplace_back("VEYRA_LINK_SPIN_US=" + std::to_string(wire::SpinBudget().count()));
  // Pointers are taken once the list is complete, since a growing vector may move its strings.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("the render server program " + program + " cannot be started: " + ErrnoText(spawned));
  // While this process held the write end, a server that died early would give no end of file, and
  // ReadyLine would wait out its full limit.
  readyWrite.Reset();
  lifelineRead.Reset();
  const std::string line = ReadyLine(readyRead.Get());
  if (line != "ready") {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unlink(path.c_str());
    throw std::runtime_error("the render server " + program + " did not start" +
                             (line.rfind("error: ", 0) == 0 ? ": " + line.substr(7) : std::string(" (it ended; see its standard error)")));
  }
  // Members are set only after the ready line, so a failed start leaves no server recorded. The
  // lifetime used for deaths is counted from here and leaves out the startup time.
  mPid = pid;
  mPath = path;
  mLifeline = std::move(lifelineWrite);
  mStartedAt = std::chrono::steady_clock::now();
}

void SpawnedServer::Stop() {
  std::lock_guard lock(mMutex);
  // A server stopped on purpose: the next one starts afresh.
  mDeaths.clear();
  // Cleared even when no server runs, so Stop also lifts a back-off, and the next start is not
  // traced as a restart.
  mUnreplacedDeath.clear();
  mBackoffUntil = {};
  mOnProbation = false;
  mLoopDeaths = 0;
  if (mPid <= 0) return;
  // Closing the lifeline asks it to stop; a server that lingers is killed.
  mLifeline.Reset();
  ::kill(mPid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Waits here rather than through RunningLocked, so a requested stop is not recorded as a death.
  // The lock stays held, so Ensure cannot start another server meanwhile.
  while (::waitpid(mPid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ForgetLocked();
}

pid_t SpawnedServer::ProcessID() {
  std::lock_guard lock(mMutex);
  return RunningLocked() ? mPid : 0;
}

}  // namespace veyra
