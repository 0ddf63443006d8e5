// The source-selector hook.
#include "VeyraMedia/Exports.h"
#include "entry/LibraryState.h"

namespace VeyraMedia {

void SetSelectSource(const SelectSourceFunction& selector) {
  // Copied before the swap, so a copy that throws leaves the installed selector as it was; the
  // swap moves the old one here, destroyed on return.
  SelectSourceFunction previous = selector;
  previous.swap(LibraryState::Get().selector);
}

Zyl::ResultCode SelectSource(nuvcore::utility::UTF16String& ioProjectPath, nuvcore::utility::Guid& ioSourceID) {
  const auto& selector = LibraryState::Get().selector;
  if (selector.empty()) return Zyl::kResult_Failure;
  return selector(ioProjectPath, ioSourceID);
}

}  // namespace VeyraMedia
