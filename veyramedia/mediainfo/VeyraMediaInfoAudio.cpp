// Audio sources of a linked clip at a rate of the host's choosing. Conformed audio is
// not offered yet: the slot answers "not supported" and leaves the output as it was.
#include "mediainfo/VeyraMediaInfo.h"

namespace VeyraMedia {

Zyl::ResultCode VeyraMediaInfo::GetConformedSource(const nuvcore::utility::Guid&, std::uint64_t,
                                                   const Quor::BinaryData&, nuvmediatypes::FrameRate,
                                                   const nuvcore::utility::UTF16String&,
                                                   Zyl::InterfaceRef<Quor::ISource>&) {
  return Zyl::kResult_NotSupported;
}

}  // namespace VeyraMedia
