#pragma once
// The failure of a shared-memory operation (memfd_create, ftruncate, mmap, dup), with
// its context: what was attempted, the block's name and size, and the errno text; or a
// loan its pool's lent limits refused.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xlane {

class SharedMemoryError : public std::runtime_error {
 public:
  SharedMemoryError(std::string_view what, std::string_view name, std::size_t size, int errorNumber);
  // A block that may not be lent because its pool lends as much as its limits allow
  // (ENOBUFS): a shortage like the others, said in `text`.
  static SharedMemoryError OverLentLimit(std::string text);
  int ErrorNumber() const { return mErrorNumber; }
  // Whether a limit the process meets when it holds too much stopped the operation
  // (descriptors or memory and mappings), so that giving back blocks may make room.
  bool IsShortage() const;

 private:
  SharedMemoryError(std::string text, int errorNumber);
  int mErrorNumber;
};

}  // namespace xlane
