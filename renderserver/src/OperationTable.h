#pragma once
// The calls the engine answers: for each operation of the wire (linkwire/Operations.h)
// the entry that accepts its calls. The connection dispatches through this table only:
// it finds the entry, checks the call's object against the operation's kind, lets the
// entry accept the call, runs the accepted call and ends it. Constant data.
#include <memory>
#include <string_view>

#include "AcceptedCall.h"
#include "linkwire/Operation.h"
#include "linkwire/Operations.h"

namespace veyra::renderserver {

struct OperationEntry {
  std::string_view name;
  Operation operation;  // the name a project's "faults" give the operation
  wire::TargetKind target;
  // Decodes the call's request and fixes, in arrival order, what the call names.
  // Throws for a malformed request.
  std::shared_ptr<AcceptedCall> (*accept)(const Arrival& arrival);
};

// The entry of an operation whose calls are its handler's work:
//   CallReply Handler(CallContext&, const TargetOf<Op>&, const Op::Request&);
template <class Op, auto kHandler>
std::shared_ptr<AcceptedCall> AcceptHandled(const Arrival& arrival) {
  return std::make_shared<HandledCall<Op, kHandler>>(arrival);
}
template <class Op, auto kHandler>
constexpr OperationEntry Handled() {
  return {Op::kName, Op::kOperation, Op::kTarget, &AcceptHandled<Op, kHandler>};
}
// The entry of an operation that has steps of its own on arrival or at the end.
template <class Op, std::shared_ptr<AcceptedCall> (*kAccept)(const Arrival&)>
constexpr OperationEntry Accepted() {
  return {Op::kName, Op::kOperation, Op::kTarget, kAccept};
}

// The entry of a call operation; null for an operation the engine does not answer.
const OperationEntry* FindOperation(std::string_view name);
// The kind of an object.
wire::TargetKind KindOf(const EngineObject& object);

}  // namespace veyra::renderserver
