#pragma once
// The operations the engine answers: for each, the kind of object it is made on and
// its handler. The connection dispatches through this table only. Constant data.
#include <optional>
#include <string_view>

#include "Call.h"
#include "CallContext.h"
#include "CallReply.h"
#include "linkwire/Operation.h"

namespace veyra::renderserver {

// What a call must name with its "handle"; kNone for the opening Hello.
enum class TargetKind { kNone, kServer, kSession, kFileServer, kProject, kSource, kVideoRenderer, kAudioRenderer };

struct OperationEntry {
  std::string_view op;
  Operation operation;  // as fault injection and call counters name it
  TargetKind target;
  CallReply (*handle)(CallContext& context, const Call& call);
};

// The entry of a call operation; null for an operation the engine does not answer.
const OperationEntry* FindOperation(std::string_view op);
// The kind of an object.
TargetKind KindOf(const EngineObject& object);

}  // namespace veyra::renderserver
