#pragma once
// A failure the host tool reports: a host result code and a sentence for the user.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "Zyl/Results.h"

namespace veyrahost {

class HostError : public std::runtime_error {
 public:
  HostError(Zyl::ResultCode code, const std::string& sentence) : std::runtime_error(sentence), mCode(code), mSentence(sentence) {}
  // A failure that stopped a run, with what became of its output ("The run stopped: kept
  // ..."), which follows the failure's own sentence and any reason added to it.
  HostError(Zyl::ResultCode code, const std::string& sentence, const std::string& aftermath)
      : std::runtime_error(sentence + " " + aftermath), mCode(code), mSentence(sentence), mAftermath(aftermath) {}
  Zyl::ResultCode Code() const { return mCode; }
  const std::string& Sentence() const { return mSentence; }
  const std::string& Aftermath() const { return mAftermath; }
  // The line a host shows for it: "error 0xa00f0003: There is no project file at ...".
  std::string Line() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(mCode));
    return std::string("error ") + hex + ": " + what();
  }

 private:
  Zyl::ResultCode mCode;
  std::string mSentence;
  std::string mAftermath;
};

// Bad command-line use; reported with the usage text and exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veyrahost
