#pragma once
// The render server process that the spawn transport starts: one per host process,
// started on first use, with its socket in the user's private socket folder. The
// server watches a lifeline pipe, so it ends when this process does; Stop ends it
// at once. When it died, the next Ensure starts a new one and removes what the dead
// one left (its socket), as soon as a link sees it gone. Thread-safe.
#include <mutex>
#include <string>
#include <sys/types.h>

#include "linkwire/UniqueFd.h"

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

 private:
  SpawnedServer() = default;
  // Reaps a server that died; answers whether one runs.
  bool RunningLocked();
  void StartLocked();
  void ForgetLocked();
  // WaitGone for the server at `path` only (any server when empty).
  bool WaitGoneAt(const std::string& path);

  std::mutex mMutex;
  pid_t mPid = 0;
  std::string mPath;
  wire::UniqueFd mLifeline;
  unsigned mStarts = 0;
};

}  // namespace veyra
