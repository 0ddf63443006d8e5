// The render quality of a linked clip: an editor sequence says whether it wants to be
// rendered at maximum quality; every other clip does.
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvcore/serialization/Readers.h"
#include "requests/NamedRequest.h"
#include "requests/RequestNames.h"
#include "requests/RequestTargets.h"
#include "requests/SendNamedRequest.h"

namespace VeyraMedia {

bool VeyraMediaInfo::GetMaximumRenderQuality() {
  // True also after an error answer or a "value" that is not a flag.
  bool maximumQuality = true;
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  if (!source || !IsEditorProject(nuvcore::utility::View(mLink.filePath))) return maximumQuality;
  SendAndWait(*source, NamedRequest(RequestNames::kGetMaximumRenderQuality, *source),
              [](const nuvcore::serialization::Variant* value) {
                return value != nullptr && nuvcore::serialization::GetBool(*value);
              },
              maximumQuality);
  return maximumQuality;
}

}  // namespace VeyraMedia
