#pragma once
// A call as the engine takes it: as it arrived (its number, its request body and the
// object its handle names), then accepted, its request decoded and what it names fixed
// in arrival order, with the work that answers it and what ends it. The entry of each
// operation in the table (OperationTable.h) accepts its calls.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "CallContext.h"
#include "CallReply.h"
#include "EngineObjects.h"
#include "linkwire/Operations.h"
#include "nuvcore/serialization/Variant.h"

namespace veyra::renderserver {

struct Arrival {
  std::uint64_t callID = 0;
  nuvcore::serialization::Variant body;
  EngineObject target;  // of the operation's kind; empty for Hello
};

// One accepted call: Run once, then End once; from one thread at a time.
class AcceptedCall {
 public:
  virtual ~AcceptedCall() = default;
  // Whether the work costs less than handing it to another thread, so that it runs on
  // the thread that received the call and is answered from there.
  virtual bool RunsWhereReceived() const { return false; }
  // Whether the work is a renderer's (a frame, a sound block), bounded unlike an
  // opening, so that it may run on the socket reader that received it when nothing else
  // waits there and every worker sleeps: waking a worker would cost more than that.
  virtual bool RunsWhereReceivedAlone() const { return false; }
  // The work that answers the call. Throws with context for a failed system call (see
  // CallContext for the error channel).
  virtual CallReply Run(CallContext& context) = 0;
  // The call is answered: `succeeded` is false when the answer is a failure, or a
  // fault's answer in place of the call's own.
  virtual void End(bool succeeded) { (void)succeeded; }
  // The name a fault may give the call (a named request's); empty otherwise.
  virtual std::string RequestName() const { return {}; }
};

// What Hello is made on.
struct NoObject {};

// The object an operation of each kind is made on.
template <wire::TargetKind kKind>
struct TargetObject;
template <>
struct TargetObject<wire::TargetKind::kNone> { using Type = NoObject; };
template <>
struct TargetObject<wire::TargetKind::kServer> { using Type = std::shared_ptr<ServerObject>; };
template <>
struct TargetObject<wire::TargetKind::kSession> { using Type = std::shared_ptr<SessionObject>; };
template <>
struct TargetObject<wire::TargetKind::kFileServer> { using Type = std::shared_ptr<FileServerObject>; };
template <>
struct TargetObject<wire::TargetKind::kProject> { using Type = std::shared_ptr<ProjectObject>; };
template <>
struct TargetObject<wire::TargetKind::kSource> { using Type = std::shared_ptr<const SourceObject>; };
template <>
struct TargetObject<wire::TargetKind::kVideoRenderer> { using Type = std::shared_ptr<VideoRendererObject>; };
template <>
struct TargetObject<wire::TargetKind::kAudioRenderer> { using Type = std::shared_ptr<AudioRendererObject>; };

template <class Op>
using TargetOf = typename TargetObject<Op::kTarget>::Type;

// The object and the decoded request of a call of `Op`, whose target is of its kind.
// Throws what the request's decoding throws.
template <class Op>
std::pair<TargetOf<Op>, typename Op::Request> Decoded(const Arrival& arrival) {
  auto request = Op::Request::FromVariant(arrival.body);
  if constexpr (Op::kTarget == wire::TargetKind::kNone) {
    return {NoObject{}, std::move(request)};
  } else {
    return {std::get<TargetOf<Op>>(arrival.target), std::move(request)};
  }
}

// A call whose work is its handler, with nothing of its own on arrival or at the end.
template <class Op, auto kHandler>
class HandledCall final : public AcceptedCall {
 public:
  explicit HandledCall(const Arrival& arrival) : mDecoded(Decoded<Op>(arrival)) {}
  CallReply Run(CallContext& context) override { return kHandler(context, mDecoded.first, mDecoded.second); }
  std::string RequestName() const override {
    if constexpr (requires { mDecoded.second.RequestName(); }) {
      return mDecoded.second.RequestName();
    } else {
      return {};
    }
  }

 private:
  const std::pair<TargetOf<Op>, typename Op::Request> mDecoded;
};

}  // namespace veyra::renderserver
