#pragma once
// SIGINT, SIGTERM and SIGHUP stop a run cleanly instead of ending the process where it
// stands. The signal is noted (Signal), the work checks for it where it can stop
// without leaving anything half written (between frames, between blocks of sound) and
// ends by throwing Interrupted; every output still under its temporary name is then
// removed by its owner, and main exits with 128 + the signal's number, naming what was
// kept. A run that does not stop within kGrace (a call that waits on a server that no
// longer answers), or a second signal (half a second or more after the first), ends the
// process at once, after removing every
// temporary output still registered (PendingOutputs). Install once, from main, before
// other threads start; the rest is thread-safe.
#include <chrono>
#include <stdexcept>
#include <string>

namespace veyrahost {

// A run stopped by a signal; what() says what was kept.
class Interrupted : public std::runtime_error {
 public:
  Interrupted(int signal, const std::string& kept) : std::runtime_error(kept), mSignal(signal) {}
  int Signal() const { return mSignal; }

 private:
  int mSignal;
};

class Interruption {
 public:
  static constexpr std::chrono::seconds kGrace{5};

  // Catches the three signals from now on; `command` names the run in the message of an
  // ending that does not wait for it.
  static void Install(const std::string& command);
  // The signal that asked the run to stop; 0 while none came. Any thread.
  static int Signal();
  // Throws Interrupted (saying `kept`) when a signal came. Any thread.
  static void Check(const std::string& kept = "nothing was written");
  // A signal came, even one the run took as its way to end. Any thread.
  static bool Came();
  // The run has ended (however): an ending that does not wait for it is no longer due.
  static void Done();
  // Forgets a SIGINT that the run took as its way to end (watch ends on Ctrl-C with
  // status 0); other signals stay.
  static bool AcceptInterrupt();

  // "SIGINT", "SIGTERM", "SIGHUP".
  static std::string Name(int signal);
};

}  // namespace veyrahost
