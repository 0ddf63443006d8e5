#pragma once
// The host's handle on one imported clip: validity, its sources, identity, names,
// station and content state. Every slot may be called from any host thread at any time;
// GetConformedSource, Duplicate and EditRenderSettings may block.
//
// Slots after ZylUnknown's five, in order (MediaInfoSlotN: the host defines the meaning):
//   5 IsValid                 6 GetSource                7 MediaInfoSlot7 (int32)
//   8 MediaInfoSlot8 (two 8-byte outputs)               9 GetImporterID
//  10 GetFilePath            11 GetDisplayName          12 GetSourceInfoText
//  13 GetStationID           14 GetContentStateData     15 GetConformedSource
//  16 Duplicate              17 IsFromVitrelProject     18 MediaInfoSlot18 (bool)
//  19 MediaInfoSlot19 (bool) 20 EditRenderSettings      21 MediaInfoSlot21 (bool)
//  22 MediaInfoSlot22 (bool) 23 MediaInfoSlot23 (void)  24 MediaInfoSlot24 (as 14)
//  25 MediaInfoSlot25 (UTF-16)                          26 MediaInfoSlot26 (bool)
//  27 GetMediaInfo
#include <cstdint>

#include "Quor/BinaryData.h"
#include "Quor/ISource.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"

namespace Hulm {

struct IMediaInfo : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xa401cffa, 0x9b91, 0x4457, {0xa8, 0x95, 0xd1, 0x69, 0x15, 0x71, 0x74, 0x64}};

  virtual bool IsValid() = 0;  // 5
  // The source for Quor::kMediaType_Video or kMediaType_Audio; empty for any other type.
  virtual Zyl::InterfaceRef<Quor::ISource> GetSource(const nuvcore::utility::Guid& inMediaType) = 0;  // 6
  virtual std::int32_t MediaInfoSlot7() = 0;  // 7
  // Writes both 8-byte outputs; inSelector is the host's.
  virtual Zyl::ResultCode MediaInfoSlot8(std::int32_t inSelector, std::int64_t& outFirst,
                                         std::int64_t& outSecond) = 0;  // 8
  // Identifier of the importer that made the media info.
  virtual nuvcore::utility::Guid GetImporterID() = 0;  // 9
  virtual nuvcore::utility::UTF16String GetFilePath() = 0;  // 10
  virtual nuvcore::utility::UTF16String GetDisplayName() = 0;  // 11
  virtual nuvcore::utility::UTF16String GetSourceInfoText() = 0;  // 12
  // The station on which the media info posts its changed and deleted messages.
  virtual nuvcore::utility::ImmutableString GetStationID() = 0;  // 13
  // The content identifier's 16 bytes (or nothing) into outData.
  virtual void GetContentStateData(Quor::BinaryData& outData) = 0;  // 14
  // An audio source at the asked rate (or the video source) for the media type.
  //   inKeyValue: host value that is part of the audio source pool key.
  //   inData: passed on unchanged to the pool and the audio source.
  //   inText: when not empty, selects the conformed source form that takes it.
  virtual Zyl::ResultCode GetConformedSource(const nuvcore::utility::Guid& inMediaType, std::uint64_t inKeyValue,
                                             const Quor::BinaryData& inData, nuvmediatypes::FrameRate inSampleRate,
                                             const nuvcore::utility::UTF16String& inText,
                                             Zyl::InterfaceRef<Quor::ISource>& outSource) = 0;  // 15
  // A second media info for the same linked item; ioPrefs is rewritten.
  virtual Zyl::ResultCode Duplicate(Zyl::InterfaceRef<IMediaInfo>& outMediaInfo, Quor::BinaryData& ioPrefs) = 0;  // 16
  virtual bool IsFromVitrelProject() = 0;  // 17
  virtual bool MediaInfoSlot18() = 0;  // 18
  virtual bool MediaInfoSlot19() = 0;  // 19
  // Lets the user edit the render settings kept in ioPrefs. inArg1 and inArg2 are the
  // host's (not used by importers here); inContext is released before returning.
  virtual Zyl::ResultCode EditRenderSettings(Quor::BinaryData& ioPrefs, std::int32_t inArg1, std::int32_t inArg2,
                                             Zyl::InterfaceRef<ZylUnknown> inContext) = 0;  // 20
  virtual bool MediaInfoSlot21() = 0;  // 21
  virtual bool MediaInfoSlot22() = 0;  // 22
  virtual void MediaInfoSlot23() = 0;  // 23
  virtual void MediaInfoSlot24(Quor::BinaryData& outData) = 0;  // 24
  virtual nuvcore::utility::UTF16String MediaInfoSlot25() = 0;  // 25
  virtual bool MediaInfoSlot26() = 0;  // 26
  // A new reference to the object's IMediaInfo part.
  virtual Zyl::InterfaceRef<IMediaInfo> GetMediaInfo() = 0;  // 27
};

}  // namespace Hulm
