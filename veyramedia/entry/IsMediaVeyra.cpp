// Recognising media made by this plug-in.
#include "VeyraMedia/ClassIDs.h"
#include "VeyraMedia/Exports.h"

namespace VeyraMedia {

bool IsMediaVeyra(const Zyl::InterfaceRef<Hulm::IMedia> media) {
  return media->GetImporterID() == kVeyraMediaInfoClassID;
}

}  // namespace VeyraMedia
