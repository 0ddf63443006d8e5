// Frame slots of the source. Frame rendering is not offered yet: every request answers
// "not supported" and nothing is rendered, cached or pending.
#include "source/VeyraSource.h"

namespace VeyraMedia {

Zyl::ResultCode VeyraSource::GetFrame(nuvmediatypes::TickTime, const Hulm::RenderParameters*, const Quor::BinaryData&,
                                      bool, Zyl::InterfaceRef<Quor::IVideoFrame>&) {
  return Zyl::kResult_NotSupported;
}

Zyl::ResultCode VeyraSource::StartFrameRender(nuvmediatypes::TickTime, const Hulm::RenderParameters*,
                                              const Quor::BinaryData&) {
  return Zyl::kResult_NotSupported;
}

void VeyraSource::CancelFrameRender(nuvmediatypes::TickTime, const Hulm::RenderParameters*, const Quor::BinaryData&) {}

bool VeyraSource::IsFrameRenderPending(nuvmediatypes::TickTime, const Hulm::RenderParameters*, std::int32_t,
                                       const Quor::BinaryData&) {
  return false;
}

}  // namespace VeyraMedia
