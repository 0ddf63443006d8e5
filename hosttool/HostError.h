#pragma once
// A failure the host tool reports: a host result code and a sentence for the user.
#include <stdexcept>
#include <string>

#include "Zyl/Results.h"

namespace veyrahost {

class HostError : public std::runtime_error {
 public:
  HostError(Zyl::ResultCode code, const std::string& sentence) : std::runtime_error(sentence), mCode(code) {}
  Zyl::ResultCode Code() const { return mCode; }

 private:
  Zyl::ResultCode mCode;
};

// Bad command-line use; reported with the usage text and exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veyrahost
