#pragma once
// What a handler answers for one call: a status (with its reason on failure), the
// reply body and descriptors, and what the reply holds on this side until it is sent:
// a new object's handle (released again when the call ends in a failure after all)
// and a block loan (which returns itself unless the reply was sent). Move-only.
#include <cstdint>
#include <string>
#include <vector>

#include "linkwire/BlockLoan.h"
#include "nuvcore/serialization/Variant.h"

namespace veyra::renderserver {

struct CallReply {
  std::int32_t status = 0;
  std::string error;
  nuvcore::serialization::Variant body;
  std::vector<int> descriptors;
  std::uint64_t createdHandle = 0;
  xlane::BlockLoan loan;
  std::string faultPath;  // the project whose "faults" apply to this call
  // What reading the project for this call ignored (ProjectReadResult::warnings): sent
  // with the reply and traced, whether the call succeeds or not.
  std::vector<std::string> warnings;

  static CallReply Failure(std::int32_t status, std::string error, std::vector<std::string> warnings = {}) {
    CallReply reply;
    reply.status = status;
    reply.error = std::move(error);
    reply.warnings = std::move(warnings);
    return reply;
  }

  // A success whose body names a new object.
  static CallReply Created(std::uint64_t handle);
};

}  // namespace veyra::renderserver
