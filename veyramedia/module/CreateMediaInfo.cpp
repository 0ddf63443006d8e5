// Slot 16 of the media module: creating the media info of a linked clip.
#include "module/VeyraMediaModule.h"

namespace VeyraMedia {

Zyl::ResultCode VeyraMediaModule::CreateMediaInfo(Zyl::InterfaceRef<Hulm::IMediaInfo>&, nuvcore::utility::UTF16String&,
                                                  std::int32_t, Quor::BinaryData&, std::int32_t, std::int32_t,
                                                  std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                  bool, bool) {
  return Zyl::kResult_NotSupported;
}

}  // namespace VeyraMedia
