#pragma once
// One linked clip, imported the way a host imports one: the host's source selector
// picks the item of the project (by identifier or by name, else the project's first
// item), the plug-in's media module creates the media info, and the clip's video
// source is taken from it. Opening is single-threaded; the video interfaces may then
// be used from any thread while the clip lives. Destroy it before the HostSession.
#include <cstdint>
#include <optional>
#include <string>

#include "HostSession.h"
#include "Hulm/IAsyncVideoSource.h"
#include "Hulm/IMediaInfo.h"
#include "Hulm/IVideoSource.h"
#include "Quor/BinaryData.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/Guid.h"

namespace veyrahost {

class LinkedClip {
 public:
  // Opens the item of the project named by `source` (an identifier in its text form,
  // or a source name); the first item when absent. Throws HostError for a missing or
  // unreadable project, an unknown item, or a media info the plug-in cannot create.
  static LinkedClip Open(HostSession& session, const std::string& projectPath,
                         const std::optional<std::string>& source);

  const nuvcore::utility::Guid& SourceID() const { return mSourceID; }
  const std::string& Name() const { return mName; }
  Hulm::IMediaInfo& Info() const { return *mInfo; }
  Hulm::IVideoSource& Video() const { return *mVideo; }
  Hulm::IAsyncVideoSource& Async() const { return *mAsync; }
  // The preferences blob the module wrote for the clip; every frame request passes
  // this one handle, so that a started render and a later GetFrame name one frame.
  const Quor::BinaryData& Prefs() const { return mPrefs; }
  // Frames that start within the clip's duration, at its frame rate.
  std::int64_t FrameCount() const;

 private:
  LinkedClip() = default;

  nuvcore::utility::Guid mSourceID;
  std::string mName;
  Quor::BinaryData mPrefs;
  Zyl::InterfaceRef<Hulm::IMediaInfo> mInfo;
  Zyl::InterfaceRef<Hulm::IVideoSource> mVideo;
  Zyl::InterfaceRef<Hulm::IAsyncVideoSource> mAsync;
};

}  // namespace veyrahost
