#pragma once
// What an asynchronous callback holds to end a blocking wait: it opens a shared gate
// exactly once, as the very last step of its work. Copies share one ticket, so the
// bound callback and its copies inside the link client count as one. When the last
// copy is destroyed without having finished (a callback dropped unanswered, or one
// that threw), the gate is opened then, so no waiter is left hanging.
// Thread-safe: copies may finish from different threads; the first one wins.
#include <atomic>
#include <boost/shared_ptr.hpp>

#include "nuvcore/threads/Gate.h"

namespace VeyraMedia {

using CallGate = boost::shared_ptr<nuvcore::threads::Gate>;

// A new per-call gate, closed.
CallGate MakeCallGate();

class GateOpener {
 public:
  // Does nothing when finished.
  GateOpener() = default;
  explicit GateOpener(CallGate gate);

  // The first Finish of all copies runs write() and then opens the gate, also when
  // write() throws; later calls do nothing. Answers whether this call finished.
  template <class Write>
  bool Finish(Write&& write) const {
    if (!mTicket || mTicket->finished.exchange(true)) return false;
    const OpenOnExit open{*mTicket->gate};
    write();
    return true;
  }
  // Finish with nothing to write.
  bool Open() const {
    return Finish([] {});
  }
  // False for a default-constructed opener.
  explicit operator bool() const { return mTicket != nullptr; }

 private:
  struct Ticket {
    explicit Ticket(CallGate g) : gate(std::move(g)) {}
    ~Ticket();
    CallGate gate;
    std::atomic<bool> finished{false};
  };
  struct OpenOnExit {
    nuvcore::threads::Gate& gate;
    ~OpenOnExit() { gate.Open(); }
  };

  boost::shared_ptr<Ticket> mTicket;
};

}  // namespace VeyraMedia
