#include "FailureReasonScope.h"

namespace veyra {
namespace {

thread_local const nuvcore::utility::UTF16String* tCurrentReason = nullptr;

}  // namespace

FailureReasonScope::FailureReasonScope(const Answer& answer) : mPrevious(tCurrentReason) {
  // A copy: the completion takes the answer over, and may still read its message.
  if (!answer.Succeeded()) mReason = answer.message;
  tCurrentReason = &mReason;
}

FailureReasonScope::~FailureReasonScope() { tCurrentReason = mPrevious; }

std::string FailureReasonScope::Current() {
  if (!tCurrentReason || tCurrentReason->empty()) return {};
  return nuvcore::utility::ToStdString(nuvcore::utility::View(*tCurrentReason));
}

}  // namespace veyra
