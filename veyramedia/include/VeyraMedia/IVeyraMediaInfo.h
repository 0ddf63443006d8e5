#pragma once
// The plug-in's own interface on a linked clip's media info, reached by a query for
// IVeyraMediaInfo::kIID on any part of a media info made by this plug-in: timing of the
// linked item's work area, the link client's description record, link checks, render
// quality and the settings that the XMP read and the conformed audio use.
// Every slot may be called from any host thread at any time; slots 11 to 14 may block
// until the render server answers.
//
// Slots after ZylUnknown's five, in order:
//   5 GetTickCount            6 GetWorkInPoint           7 GetWorkOutPoint
//   8 GetUsePreviewFiles      9 SetUsePreviewFiles      10 GetSourceInfo
//  11 GetMaximumRenderQuality 12 HasCircularDependency   13 IsSourceLinked
//  14 DoesSourceContainLink  15 SetXMPTimeRange         16 SetConformAudio
#include "Zyl/ZylUnknown.h"
#include "linkwire/SourceInfo.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"

namespace VeyraMedia {

struct IVeyraMediaInfo : ZylUnknown {
  // "c05e2e3b-f0ff-4e36-a5a2-b7eae5c4e913"
  static constexpr Zyl::InterfaceID kIID{0xc05e2e3b, 0xf0ff, 0x4e36, {0xa5, 0xa2, 0xb7, 0xea, 0xe5, 0xc4, 0xe9, 0x13}};

  // Length of the linked item as the link client counts it; zero without a link source.
  virtual nuvmediatypes::TickTime GetTickCount() = 0;  // 5
  // Work area of the linked item; zero without a link source.
  virtual nuvmediatypes::TickTime GetWorkInPoint() = 0;   // 6
  virtual nuvmediatypes::TickTime GetWorkOutPoint() = 0;  // 7
  // The source object's use-preview-files flag. Throws Zyl::NullInterfaceException
  // when the media info has no source object.
  virtual bool GetUsePreviewFiles() = 0;              // 8
  virtual void SetUsePreviewFiles(bool inUse) = 0;    // 9
  // The link client's description record; a default record without a link source.
  virtual veyra::SourceInfo GetSourceInfo() = 0;      // 10
  // Whether the linked editor sequence wants maximum render quality.
  virtual bool GetMaximumRenderQuality() = 0;         // 11
  // True when the linked project links the item or the linked item contains a link.
  virtual bool HasCircularDependency(const nuvcore::utility::Guid& inItemID) = 0;  // 12
  virtual bool IsSourceLinked(const nuvcore::utility::Guid& inItemID) = 0;         // 13
  virtual bool DoesSourceContainLink() = 0;                                        // 14
  // The span that ReadXMP renders; stored as given, no check (an end before the start
  // is passed on as a negative length).
  virtual void SetXMPTimeRange(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd) = 0;  // 15
  // Read by the conformed audio path.
  virtual void SetConformAudio(bool inConform) = 0;  // 16
};

}  // namespace VeyraMedia
