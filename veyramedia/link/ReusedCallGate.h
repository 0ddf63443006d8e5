#pragma once
// One gate for a caller that runs several blocking calls one after another: each call
// waits on the same gate and closes it again before the next one starts. Each call
// still has its own outputs, so a late answer of an earlier call cannot touch a later
// one. Used by one calling thread at a time; callbacks may run on any thread.
#include <utility>

#include "link/BlockingCall.h"

namespace VeyraMedia {

class ReusedCallGate {
 public:
  ReusedCallGate() : mGate(MakeCallGate()) {}

  // CallAndWaitOn this gate, then Close. Same answers and rules as CallAndWait.
  template <class T, class Start>
  Zyl::ResultCode CallAndWait(Start&& start, T& out) {
    Zyl::ResultCode code = Zyl::kResult_Failure;
    try {
      code = CallAndWaitOn(mGate, std::forward<Start>(start), out);
    } catch (...) {
      // A callback of the failed start may still come; leave it the old gate.
      mGate = MakeCallGate();
      throw;
    }
    mGate->Close();
    return code;
  }

  template <class X, class Start>
  Zyl::ResultCode CallForPointer(Start&& start, boost::shared_ptr<X>& out) {
    return CallAndWait(
        [&](CallCompletion<boost::shared_ptr<X>> completion) { start(PointerHolder(std::move(completion))); }, out);
  }

  template <class T, class Start>
  Zyl::ResultCode CallForValue(Start&& start, T& out) {
    return CallAndWait([&](CallCompletion<T> completion) { start(ValueHolder(std::move(completion))); }, out);
  }

 private:
  CallGate mGate;
};

}  // namespace VeyraMedia
