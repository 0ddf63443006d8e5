#pragma once
// One linked clip, imported exactly as a host imports one on a new import: the host's
// source selector is installed with SetSelectSource and picks the item of the project
// (by identifier or by name, else the project's first item), the plug-in's media module
// creates the media info (CreateMediaInfo without preferences, so the module asks the
// selector) and writes the clip's preferences blob, and the clip's video source is taken
// from the media info. The import's progress messages are shown on standard error.
// Opening is single-threaded; the video interfaces may then be used from any thread
// while the clip lives. Destroy it before the HostSession.
#include <cstdint>
#include <optional>
#include <string>

#include "HostSession.h"
#include "Hulm/IAsyncVideoSource.h"
#include "Hulm/IMediaInfo.h"
#include "Hulm/IVideoSource.h"
#include "Quor/BinaryData.h"
#include "Zyl/InterfaceRef.h"

namespace veyrahost {

// The path as a host's file dialog hands it over: absolute and without "." or ".."
// steps, so that one file has one document identifier however it was typed. Any thread.
std::string DialogPath(const std::string& typed);

class LinkedClip {
 public:
  // Imports the item `source` (an identifier in its text form, or an item's name; the
  // first item when absent) of the project. Throws HostError with the module's result
  // code and a sentence saying why: 0xa00f0003 for a missing file, 0xa00f0001 for a
  // file of no known kind, 0xa00703e9 for an item that cannot be found or opened, or
  // (before the import) one other than the first of a file opened through a file server.
  // `showProgress` false keeps the progress lines off standard error (a host with a
  // user interface of its own).
  static LinkedClip Open(HostSession& session, const std::string& projectPath,
                         const std::optional<std::string>& source, bool showProgress = true);

  // The linked item's name as the media info reports it. Any thread.
  const std::string& Name() const { return mName; }
  // The linked item's source identifier in its text form. Any thread.
  const std::string& SourceID() const { return mSourceID; }
  // The clip's interfaces. Any thread while the clip lives.
  Hulm::IMediaInfo& Info() const { return *mInfo; }
  Hulm::IVideoSource& Video() const { return *mVideo; }
  Hulm::IAsyncVideoSource& Async() const { return *mAsync; }
  // The preferences blob the module wrote for the clip; every frame request passes
  // this one handle, so that a started render and a later GetFrame name one frame.
  const Quor::BinaryData& Prefs() const { return mPrefs; }
  // The clip's frames (nuvmediatypes::FrameCount of its duration at its rate). Any thread.
  std::int64_t FrameCount() const { return FrameCountOf(*mVideo); }
  // The same for any video source: the one rule that info and frames share.
  static std::int64_t FrameCountOf(Hulm::IVideoSource& video);

 private:
  LinkedClip() = default;

  std::string mName;
  std::string mSourceID;
  Quor::BinaryData mPrefs;
  Zyl::InterfaceRef<Hulm::IMediaInfo> mInfo;
  Zyl::InterfaceRef<Hulm::IVideoSource> mVideo;
  Zyl::InterfaceRef<Hulm::IAsyncVideoSource> mAsync;
};

}  // namespace veyrahost
