// Captions of a linked clip. An editor sequence's caption data is asked for once per
// media info, by the first call; it becomes a host captioning source when it is WebVTT.
// The flag and the captioning source are read and written under the info lock: a call
// that comes while the first still waits finds the flag set and answers empty at once.
// A request lost with the link is asked once more of the clip opened again.
#include "Hulm/CreateCaptioningSource.h"
#include "host/TraceLine.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvcore/serialization/Readers.h"
#include "requests/NamedRequest.h"
#include "requests/RequestNames.h"
#include "requests/RequestTargets.h"
#include "requests/SendNamedRequest.h"

namespace VeyraMedia {

Zyl::InterfaceRef<Hulm::ICaptioningSource> VeyraMediaInfo::GetCaptioningSource() {
  boost::shared_ptr<veyra::Source> source;
  {
    const nuvcore::threads::ScopedLock lock(mLink.lock);
    if (mCaptionsRequested) return mCaptioningSource;
    mCaptionsRequested = true;
    source = mLink.linkSource;
  }
  if (!source || !IsEditorProject(nuvcore::utility::View(mLink.filePath))) return {};

  nuvcore::utility::UTF8String captionData;
  mLink.CallHealing(&MediaInfoLink::linkSource, [&](const boost::shared_ptr<veyra::Source>& linked) {
    return SendAndWait(*linked, NamedRequest(RequestNames::kGetCaptioningDataFromSource, *linked),
                       [](const nuvcore::serialization::Variant* value) {
                         return value ? nuvcore::serialization::GetUTF8Text(*value) : nuvcore::utility::UTF8String();
                       },
                       captionData);
  });
  if (captionData.empty()) return {};

  Zyl::InterfaceRef<Hulm::ICaptioningSource> captions = Hulm::CreateCaptioningSource(captionData, nullptr);
  if (!captions) VEYRA_TRACE_LINE(0, "Caption data of the linked item is not WebVTT; bytes: ", captionData.size());
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  mCaptioningSource = captions;
  return captions;
}

}  // namespace VeyraMedia
