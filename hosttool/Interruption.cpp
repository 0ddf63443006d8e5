#include "Interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <pthread.h>

#include "PendingOutputs.h"

namespace veyrahost {
namespace {

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};
// Written to the pipe by Done: no signal has this number.
constexpr int kRunDone = 0;
// A signal this soon after the first is the same request to stop.
constexpr auto kSameSignal = std::chrono::milliseconds(500);

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler stores the signal");
std::atomic<int> gSignal{0};
std::atomic<bool> gCame{false};  // never forgotten, unlike gSignal
int gPipe[2] = {-1, -1};
std::string gCommand;
// The watcher runs on a small stack of its own: it only waits and, at worst, removes files
// and writes a line, and a process short of address space (ulimit -v) should not give
// eight megabytes of it to a thread that is almost never needed.
constexpr std::size_t kWatcherStack = 256 * 1024;
std::optional<pthread_t> gWatcher;

void OnStop(int signal) {
  const int saved = errno;
  int none = 0;
  gSignal.compare_exchange_strong(none, signal);
  gCame.store(true);
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &signal, sizeof signal);
  errno = saved;
}

// The next number on the pipe: a signal, kRunDone, or -1 when `milliseconds` passed.
int Next(int milliseconds) {
  pollfd watched{gPipe[0], POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&watched, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    int value = kRunDone;
    const ssize_t got = ::read(gPipe[0], &value, sizeof value);
    if (got < 0 && errno == EINTR) continue;
    return got == sizeof value ? value : kRunDone;
  }
}

[[noreturn]] void EndNow(int signal, const char* why) {
  PendingOutputs::EndNow();
  const std::string line = "veyra-host " + gCommand + ": interrupted by " + Interruption::Name(signal) + "; " + why +
                           ": the files it had not finished were removed, those it had finished kept\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  ::_exit(128 + signal);
}

// After a first signal the run has kGrace to stop on its own; a second ends it at once,
// unless it came with the first (within kSameSignal: `timeout` and a terminal's process
// group may each hand one press on, to the process and to its group).
void Watch() {
  if (Next(-1) == kRunDone) return;
  const int first = gSignal.load();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto left = Interruption::kGrace - (std::chrono::steady_clock::now() - start);
    const int next = left.count() > 0 ? Next(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())) : -1;
    if (next == kRunDone) return;
    if (next < 0) EndNow(first, "the run did not stop within 5 s, so it ends now");
    if (std::chrono::steady_clock::now() - start >= kSameSignal) EndNow(first, "a second signal ends it now");
  }
}

}  // namespace

void Interruption::Install(const std::string& command) {
  gCommand = command;
  // Without the pipe the signals keep their default: the run just ends. The handler
  // never waits on it (non-blocking), whether a watcher reads it or not.
  if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
  ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
  // Without a thread to be had (an address-space limit) the run still stops at its next
  // frame or block; only the ending that does not wait for it is not there.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, kWatcherStack);
    pthread_t thread;
    const auto run = [](void*) -> void* {
      try {
        Watch();
      } catch (...) {
        // Out of memory for the line it would write: the run goes on without the watcher.
      }
      return nullptr;
    };
    if (pthread_create(&thread, &attributes, run, nullptr) == 0)
      gWatcher = thread;
    pthread_attr_destroy(&attributes);
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kStops) ::sigaction(signal, &action, nullptr);
}

int Interruption::Signal() { return gSignal.load(); }

void Interruption::Check(const std::string& kept) {
  if (const int signal = gSignal.load(); signal != 0) throw Interrupted(signal, kept);
}

void Interruption::Done() {
  if (!gWatcher) return;
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &kRunDone, sizeof kRunDone);
  pthread_join(*gWatcher, nullptr);
  gWatcher.reset();
}

bool Interruption::Came() { return gCame.load(); }

bool Interruption::AcceptInterrupt() {
  int interrupt = SIGINT;
  return gSignal.compare_exchange_strong(interrupt, 0);
}

std::string Interruption::Name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace veyrahost
