#pragma once
// The result holder of one blocking call, held by the callback: it fills the outputs
// that the waiting caller shares and then opens the caller's gate. Because the
// outputs are shared rather than locals of the caller, a callback that comes late or
// twice never writes into a caller that has gone: the first Succeed or Fail wins and
// later ones do nothing. The caller must not keep a CallCompletion itself: when every
// copy is gone unanswered the gate opens with the outputs unset (see GateOpener).
// Thread-safe: any thread may complete; the caller reads only after the gate opened.
#include <boost/shared_ptr.hpp>

#include "Zyl/Results.h"
#include "link/GateOpener.h"

namespace VeyraMedia {

template <class T>
struct CallOutputs {
  T value{};
  Zyl::ResultCode code = Zyl::kResult_Failure;
};

template <class T>
class CallCompletion {
 public:
  CallCompletion(boost::shared_ptr<CallOutputs<T>> outputs, const CallGate& gate)
      : mOutputs(std::move(outputs)), mOpener(gate) {}

  // Stores the value, sets the code to 0, then opens the gate. Any thread.
  void Succeed(T value) const {
    mOpener.Finish([&] {
      mOutputs->value = std::move(value);
      mOutputs->code = Zyl::kResult_Success;
    });
  }
  // Leaves the outputs as they were (code 0xa00f0001) and opens the gate. Any thread.
  void Fail() const { mOpener.Open(); }
  // Succeed(value) when ok, else Fail(). Any thread.
  void Finish(bool ok, T value) const {
    if (ok) {
      Succeed(std::move(value));
    } else {
      Fail();
    }
  }

 private:
  boost::shared_ptr<CallOutputs<T>> mOutputs;
  GateOpener mOpener;
};

}  // namespace VeyraMedia
