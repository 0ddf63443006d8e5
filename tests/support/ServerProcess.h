#pragma once
// A veyra-render-server process of the test's own, started with its socket at a path
// the test chooses and waited for until it listens, so that a test can watch it (its
// descriptors, threads, processor time), limit it (prlimit) or kill it. Killed and
// reaped on destruction. VEYRA_RENDER_SERVER_BINARY names the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace serverprocess {

// Starts `words` with the file actions given; answers its pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& words, const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return ::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// A veyra-render-server process of the test's own, so that the test can kill it.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& socketPath) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    // The child keeps the write end as descriptor 3; every other one closes on exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    mPid = Spawn({VEYRA_RENDER_SERVER_BINARY, "--socket", socketPath, "--ready-fd", "3"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    mReady = WaitForReady(ready[0]);
    ::close(ready[0]);
  }
  ~ServerProcess() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Ready() const { return mReady; }
  pid_t Pid() const { return mPid; }
  void Kill() {
    ASSERT_GT(mPid, 0);
    ASSERT_EQ(::kill(mPid, SIGKILL), 0);
    ::waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

 private:
  // Reads the server's word up to the pipe's end, which comes when the server closes
  // its end: from then on its descriptors are only its own.
  static bool WaitForReady(int descriptor) {
    std::string text;
    for (;;) {
      pollfd waiting{descriptor, POLLIN, 0};
      if (::poll(&waiting, 1, 30'000) != 1) return false;
      char part[64];
      const ssize_t read = ::read(descriptor, part, sizeof part);
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) return text == "ready\n";
      text.append(part, static_cast<std::size_t>(read));
    }
  }

  pid_t mPid = -1;
  bool mReady = false;
};

}  // namespace serverprocess
