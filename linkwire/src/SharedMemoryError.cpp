/*
 * Builds the exceptions that shared-memory code throws, with a sentence naming the step, the
 * block, its size and the system's reason. The errno is kept beside the text, and one table of
 * limits serves both the sentence and the shortage test.
 */
#include "linkwire/SharedMemoryError.h"

#include <cerrno>
#include <cstring>

namespace xlane {
namespace {

// The limit behind an errno that a process meets when it holds too much, so that the
// sentence says what to raise.
std::string_view LimitBehind(int errorNumber) {
  // A case added here also makes IsShortage true for that errno, since it tests whether this text
  // is empty.
  switch (errorNumber) {
    case EMFILE: return " (the process's open-file limit, ulimit -n, is reached)";
    case ENFILE: return " (the system's open-file limit, fs.file-max, is reached)";
    case ENOMEM: return " (the process is out of memory or address space, or holds as many memory mappings as vm.max_map_count allows)";
    case ENOBUFS: return " (the connection holds as many blocks as it may: the client has not given them back)";
    default: return {};
  }
}

std::string Describe(std::string_view what, std::string_view name, std::size_t size, int errorNumber) {
  std::string text(what);
  text += " failed for shared-memory block \"";
  text += name;
  text += "\" of ";
  text += std::to_string(size);
  text += " bytes";
  // An errorNumber of 0 means there is no system reason, so the sentence ends after the size.
  if (errorNumber != 0) {
    text += ": ";
    text += std::strerror(errorNumber);
    text += LimitBehind(errorNumber);
  }
  return text;
}

}  // namespace

SharedMemoryError::SharedMemoryError(std::string_view what, std::string_view name, std::size_t size, int errorNumber)
    : std::runtime_error(Describe(what, name, size, errorNumber)), mErrorNumber(errorNumber) {}

SharedMemoryError::SharedMemoryError(std::string text, int errorNumber) : std::runtime_error(std::move(text)), mErrorNumber(errorNumber) {}

// ENOBUFS is one of the errnos in LimitBehind, so this error counts as a shortage.
SharedMemoryError SharedMemoryError::OverLentLimit(std::string text) { return SharedMemoryError(std::move(text), ENOBUFS); }

bool SharedMemoryError::IsShortage() const { return !LimitBehind(mErrorNumber).empty(); }

}  // namespace xlane
