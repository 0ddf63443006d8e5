#pragma once
// A failure the host tool reports: a host result code and a sentence for the user.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "Zyl/Results.h"

namespace veyrahost {

class HostError : public std::runtime_error {
 public:
  HostError(Zyl::ResultCode code, const std::string& sentence) : std::runtime_error(sentence), mCode(code) {}
  Zyl::ResultCode Code() const { return mCode; }
  // The line a host shows for it: "error 0xa00f0003: There is no project file at ...".
  std::string Line() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(mCode));
    return std::string("error ") + hex + ": " + what();
  }

 private:
  Zyl::ResultCode mCode;
};

// Bad command-line use; reported with the usage text and exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veyrahost
