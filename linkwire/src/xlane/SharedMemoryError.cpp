/*
 * Builds the exception text for a failed shared memory call and keeps the error number beside it.
 */
#include "xlane/SharedMemoryError.h"

#include <cstring>

namespace xlane {
namespace {

std::string Describe(std::string_view what, std::string_view name, std::size_t size, int errorNumber) {
  std::string text(what);
  text += " failed for shared-memory block \"";
  text += name;
  text += "\" of ";
  text += std::to_string(size);
  text += " bytes";
  // Number 0 leaves the reason out, so the text ends after the size, as in "of 65536 bytes".
  if (errorNumber != 0) {
    text += ": ";
    text += std::strerror(errorNumber);
  }
  return text;
}

}  // namespace

SharedMemoryError::SharedMemoryError(std::string_view what, std::string_view name, std::size_t size, int errorNumber)
    : std::runtime_error(Describe(what, name, size, errorNumber)), mErrorNumber(errorNumber) {}

}  // namespace xlane
