/*
 * Starts a program with posix_spawn, with one pipe as both its standard output and its standard
 * error, and reads that pipe to its end before collecting the exit status. The order of closing,
 * reading and waiting in RunChildProgram keeps parent and child from blocking each other. A
 * program that starts but fails is no exception: the result tells how it ended.
 */
#include "ChildProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "HostError.h"

// Handed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace veyrahost {
namespace {

// A pipe's end, closed when it goes.
class PipeEnd {
 public:
  explicit PipeEnd(int fd = -1) : mFd(fd) {}
  ~PipeEnd() { Close(); }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  int Get() const { return mFd; }
  // Resetting to -1 makes a second call do nothing, so an end can be closed early and again by the
  // destructor.
  void Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }

 private:
  int mFd;
};

// Reads until every write end of the pipe is closed. A signal only repeats the read; another error
// ends it with the text collected so far.
std::string Read(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, std::size_t(got));
  }
}

// Repeats when a signal interrupts the wait, so that the child is still reaped.
int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::filesystem::path ProgramBesideThisOne(const std::string& name) {
  std::error_code error;
  // On Linux this link names the running executable, so the folder does not depend on the working
  // directory or on PATH.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path() / name;
}

ChildResult RunChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  int ends[2];
  // Close-on-exec keeps the pipe's original descriptors out of the child; the copies dup2 makes
  // for output and error do not inherit the flag.
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw HostError(Zyl::kResult_Failure, "The program " + program.string() + " cannot be started: " + std::strerror(errno) + ".");
  PipeEnd reading(ends[0]), writing(ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writing.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, writing.Get(), STDERR_FILENO);
  // Nothing else of the host reaches the program, whether or not it was opened close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in `words`, which must not change or go before the spawn;
  // the null pointer ends the list.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so the message uses `spawned` and not errno.
  if (spawned != 0)
    throw HostError(Zyl::kResult_Failure, "The program " + program.string() + " cannot be started: " + std::strerror(spawned) + ".");
  // While the parent holds a write end, the pipe never reports its end and Read would wait
  // forever.
  writing.Close();
  ChildResult result;
  // Read comes before Wait: a child that fills the pipe blocks until someone reads, and would
  // never exit if the parent were already waiting for it.
  result.output = Read(reading.Get());
  const int status = Wait(pid);
  result.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (WIFEXITED(status))
    result.ending = "exit status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    result.ending = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
  return result;
}

}  // namespace veyrahost
