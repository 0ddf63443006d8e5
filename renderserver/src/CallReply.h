#pragma once
// What a handler answers for one call: a status (with its reason on failure), the
// reply body and descriptors, and what the reply holds on this side until it is sent:
// a new object's handle (released again when the call ends in a failure after all)
// and a block loan (which returns itself unless the reply was sent). Move-only.
#include <cstdint>
#include <string>
#include <vector>

#include "linkwire/BlockLoan.h"
#include "linkwire/MessageBodies.h"
#include "nuvcore/serialization/Variant.h"

namespace veyra::renderserver {

struct CallReply {
  std::int32_t status = 0;
  std::string error;
  nuvcore::serialization::Variant body;  // the call's reply (Operations.h), encoded
  std::vector<int> descriptors;
  std::uint64_t createdHandle = 0;
  xlane::BlockLoan loan;
  std::string faultPath;  // the project whose "faults" apply to this call
  // What reading the project for this call ignored (ProjectReadResult::warnings): sent
  // with the reply and traced, whether the call succeeds or not.
  std::vector<std::string> warnings;
  bool empty = false;  // a success with an empty result, in place of the call's own

  static CallReply Failure(std::int32_t status, std::string error, std::vector<std::string> warnings = {}) {
    CallReply reply;
    reply.status = status;
    reply.error = std::move(error);
    reply.warnings = std::move(warnings);
    return reply;
  }

  // A success that answers `reply`.
  template <class Reply>
  static CallReply Answer(const Reply& reply) {
    CallReply answer;
    answer.body = reply.ToVariant();
    return answer;
  }
  // A success that hands out a new object, named in `reply`.
  template <class Reply>
  static CallReply Created(std::uint64_t handle, const Reply& reply) {
    CallReply answer = Answer(reply);
    answer.createdHandle = handle;
    return answer;
  }
  static CallReply Created(std::uint64_t handle) { return Created(handle, wire::CreatedReply{handle}); }
};

}  // namespace veyra::renderserver
