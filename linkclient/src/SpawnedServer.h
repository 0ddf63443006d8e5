#pragma once
// The render server process that the spawn transport starts: one per host process,
// started on first use, with its socket in the user's private socket folder. The
// server watches a lifeline pipe, so it ends when this process does; Stop ends it
// at once. When it died, the next Ensure starts a new one and removes what the dead
// one left (its socket), as soon as a link sees it gone. Thread-safe.
//
// A server that keeps dying is not started for ever: after RestartLimits::deaths deaths
// within RestartLimits::window (3 within 10 s), Ensure refuses at once, naming the
// deaths, for RestartLimits::backoff (30 s); then one server is started again, and
// when that one too dies within the window, the back-off begins anew. A start that
// replaces a dead server is traced at level 0 ("the render server was restarted: ..."),
// so that a host can tell its user. Stop forgets the deaths.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "linkwire/UniqueFd.h"
#include "veyra/LinkClient.h"

namespace veyra {

class SpawnedServer {
 public:
  static SpawnedServer& Instance();
  ~SpawnedServer() { Stop(); }

  // The socket path of a running server, starting one when none runs. Throws
  // std::runtime_error with the reason (program missing or not executable, a failed
  // start and the server's own words).
  std::string Ensure();
  // After a failed connect: waits up to a second for the server process to be gone
  // and answers whether it is (a new Ensure then starts another).
  bool WaitGone();
  // The server at `path` closed its link unasked: when it is this one, waits up to a
  // second for its process to end, then reaps it and removes its socket. A server that
  // lives on (it closed the link for a reason of its own) is left running.
  void NoticeLost(const std::string& path);
  // Ends the server (SIGTERM, then SIGKILL when it lingers), reaps it and removes its socket.
  void Stop();
  // The running server's process id, or 0.
  pid_t ProcessID();
  // How deaths stop restarts (LinkClient::SetRestartLimits); the next death counts by them.
  void SetRestartLimits(const RestartLimits& limits);

 private:
  struct Death {
    std::chrono::steady_clock::time_point when;
    std::string what;  // "was killed by signal 9 (Killed), 2.1 s after it started"
  };

  SpawnedServer() = default;
  // Reaps a server that died; answers whether one runs.
  bool RunningLocked();
  void StartLocked();
  void ForgetLocked();
  // Counts a death (`what` happened `lived` after the start; a failed start is one),
  // and begins a back-off when it makes too many.
  void RecordDeathLocked(std::string what, std::chrono::steady_clock::duration lived);
  // Why no server is started now, naming the deaths; empty when one may be.
  std::string BackoffLocked(std::chrono::steady_clock::time_point now) const;
  // WaitGone for the server at `path` only (any server when empty).
  bool WaitGoneAt(const std::string& path);

  std::mutex mMutex;
  pid_t mPid = 0;
  std::string mPath;
  wire::UniqueFd mLifeline;
  unsigned mStarts = 0;
  std::chrono::steady_clock::time_point mStartedAt;
  RestartLimits mLimits;
  // The deaths within the window, oldest first; the last death not yet followed by a
  // start (traced with that start).
  std::deque<Death> mDeaths;
  std::string mUnreplacedDeath;
  // While now is before it, Ensure refuses with mBackoffReason. After a back-off the next
  // server is on probation: dying within the window begins the next back-off at once.
  std::chrono::steady_clock::time_point mBackoffUntil;
  std::string mBackoffReason;
  bool mOnProbation = false;
  // Deaths since the last server that lived through the window.
  int mLoopDeaths = 0;
};

}  // namespace veyra
