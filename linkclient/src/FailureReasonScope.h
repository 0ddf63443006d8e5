#pragma once
// The reason of the failed answer whose callback runs on this thread, for
// LinkClient::CallFailureReason. A scope is made around each completion: it names the
// answer's message while the completion (and the caller's callback inside it) runs, and
// gives back the one it replaced when it ends. Thread-local; costs nothing for an
// answer that succeeded.
#include <string>

#include "Answer.h"
#include "nuvcore/utility/Strings.h"

namespace veyra {

class FailureReasonScope {
 public:
  explicit FailureReasonScope(const Answer& answer);
  ~FailureReasonScope();
  FailureReasonScope(const FailureReasonScope&) = delete;
  FailureReasonScope& operator=(const FailureReasonScope&) = delete;

  // The reason in UTF-8; empty outside a completion, and for a failure without a text.
  static std::string Current();

 private:
  nuvcore::utility::UTF16String mReason;
  const nuvcore::utility::UTF16String* mPrevious;
};

}  // namespace veyra
