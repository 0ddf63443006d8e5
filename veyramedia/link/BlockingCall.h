#pragma once
// The one way a host thread waits for an asynchronous link-client answer: start the
// operation with a callback, wait on a gate without time limit, read the outputs.
//
//   boost::shared_ptr<veyra::VideoRenderer> renderer;
//   const Zyl::ResultCode code = CallForPointer(
//       [&](auto holder) { source->GetVideoRenderer(holder, options); }, renderer);
//
// Rules: call without holding any lock (copy what you need under the owner's mutex
// first); the output is written only on success (code 0), otherwise it keeps what it
// held and the code is 0xa00f0001. Callbacks run on link-client threads; the gate is
// opened as their last step. A start that hands the callback to nothing (no object
// to call) returns at once with 0xa00f0001, as does a callback dropped unanswered.
// If start throws, the exception leaves without waiting; a callback that still comes
// later writes only into the call's own shared outputs.
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <utility>

#include "Zyl/Results.h"
#include "link/CallCompletion.h"
#include "link/GateOpener.h"
#include "linkwire/ConnectionStatus.h"

namespace VeyraMedia {

// Runs start(CallCompletion<T>) and waits on gate until the completion (or its last
// copy) has ended; gate must be closed. On success assigns the value to out. Answers
// 0 or 0xa00f0001. The calling thread blocks without limit.
template <class T, class Start>
Zyl::ResultCode CallAndWaitOn(const CallGate& gate, Start&& start, T& out) {
  auto outputs = boost::make_shared<CallOutputs<T>>();
  std::forward<Start>(start)(CallCompletion<T>(outputs, gate));
  gate->PassThrough(-1);
  if (outputs->code == Zyl::kResult_Success) out = std::move(outputs->value);
  return outputs->code;
}

// CallAndWaitOn with a new per-call gate. For callbacks of any shape, and for
// chains: a callback may start the next operation and hand its completion on.
template <class T, class Start>
Zyl::ResultCode CallAndWait(Start&& start, T& out) {
  return CallAndWaitOn(MakeCallGate(), std::forward<Start>(start), out);
}

// A callback for operations that answer (status, shared pointer): success when the
// status is 0 and the pointer is not empty.
template <class X>
auto PointerHolder(CallCompletion<boost::shared_ptr<X>> completion) {
  return [completion = std::move(completion)](veyra::ConnectionStatus status, boost::shared_ptr<X> result) {
    const bool ok = status == veyra::kConnectionStatus_Success && result;
    completion.Finish(ok, std::move(result));
  };
}

// A callback for operations that answer (status, value): success when the status is 0.
template <class T>
auto ValueHolder(CallCompletion<T> completion) {
  return [completion = std::move(completion)](veyra::ConnectionStatus status, T value) {
    completion.Finish(status == veyra::kConnectionStatus_Success, std::move(value));
  };
}

// start(holder) starts an operation answering (status, shared pointer) with the
// holder as its callback; waits and answers as CallAndWait.
template <class X, class Start>
Zyl::ResultCode CallForPointer(Start&& start, boost::shared_ptr<X>& out) {
  return CallAndWait(
      [&](CallCompletion<boost::shared_ptr<X>> completion) { start(PointerHolder(std::move(completion))); }, out);
}

// start(holder) starts an operation answering (status, value) with the holder as its
// callback; waits and answers as CallAndWait.
template <class T, class Start>
Zyl::ResultCode CallForValue(Start&& start, T& out) {
  return CallAndWait([&](CallCompletion<T> completion) { start(ValueHolder(std::move(completion))); }, out);
}

}  // namespace VeyraMedia
