#pragma once
// The plug-in's library-wide state, one copy per process, built when the library is
// loaded (or on first use where the library is linked statically, as in unit tests).
// Not locked: the host calls Initialize, Shutdown and SetSelectSource from one thread;
// the progress station identifier is written only at construction.
#include <cstdint>

#include "VeyraMedia/Exports.h"
#include "nuvcore/utility/ImmutableString.h"

namespace VeyraMedia {

class LibraryState {
 public:
  static LibraryState& Get();
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  std::int32_t useCount = 0;
  const nuvcore::utility::ImmutableString progressStation;
  SelectSourceFunction selector;

 private:
  LibraryState();
  ~LibraryState();
};

}  // namespace VeyraMedia
