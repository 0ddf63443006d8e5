#pragma once
// The outcome of one link-client call as the transport delivers it, before it is
// turned into the caller's typed callback.
#include <boost/shared_ptr.hpp>
#include <functional>

#include "linkwire/ConnectionStatus.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Strings.h"
#include "xlane/BinaryReference.h"

namespace veyra {

struct Answer {
  ConnectionStatus status = kConnectionStatus_Failed;
  nuvcore::serialization::Variant body;              // the reply body on success
  boost::shared_ptr<xlane::BinaryReference> block;   // the reply's block, if any
  nuvcore::utility::UTF16String message;             // the failure's text, if any
  bool empty = false;                                // an injected empty result

  static Answer Failure(ConnectionStatus status) {
    Answer answer;
    answer.status = status == kConnectionStatus_Success ? kConnectionStatus_Failed : status;
    return answer;
  }
  static Answer Empty() {
    Answer answer;
    answer.status = kConnectionStatus_Success;
    answer.empty = true;
    return answer;
  }
  bool Succeeded() const { return status == kConnectionStatus_Success && !empty; }
};

// Runs once, on a link-client thread.
using Completion = std::function<void(Answer)>;

}  // namespace veyra
