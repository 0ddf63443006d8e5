#pragma once
// The video side of a source: properties, frames, identifiers and content state.
// Every slot may be called from any host thread at any time; GetFrame (slots 28, 29)
// may block until the frame is rendered unless asked for the cache only.
//
// Slots after ZylUnknown's five, in order (VideoSlotN: the host defines the meaning):
//   5 GetFrameRate            6 GetFrameRect             7 VideoSlot7 (int32)
//   8 VideoSlot8 (16-byte)    9 GetPixelAspectRatio     10 VideoSlot10 (bool)
//  11 GetFieldType           12 GetNativeFieldType      13 VideoSlot13 (bool)
//  14 VideoSlot14 (int32)    15 VideoSlot15 (bool)      16 VideoSlot16 (bool)
//  17 GetAlphaMatteColor     18 VideoSlot18 (bool)      19 GetNativePixelFormats
//  20 VideoSlot20 (void)     21 VideoSlot21 (bool)      22 VideoSlot22 (uint32)
//  23 VideoSlot23 (UTF-16)   24 VideoSlot24 (bool)      25 VideoSlot25 (5 args)
//  26 VideoSlot26 (bool)     27 VideoSlot27 (5 args)    28 VideoSlot28 (GetFrame without cache-only)
//  29 GetFrame               30 VideoSlot30 (bool)      31 VideoSlot31 (bool)
//  32 VideoSlot32 (int32)    33 VideoSlot33 (TickTime)  34 VideoSlot34 (bool)
//  35 AdjustRenderParameters 36 VideoSlot36 (as 37)     37 GetIdentifierForSourceVideo
//  38 VideoSlot38 (16-byte)  39 GetContentState         40 VideoSlot40 (bool)
//  41 VideoSlot41 (void)     42 VideoSlot42 (bool)      43 VideoSlot43 (bool out, 16-byte)
#include <cstdint>

#include "Hulm/RenderParameters.h"
#include "Quor/BinaryData.h"
#include "Quor/IVideoFrame.h"
#include "Quor/OpaqueValue.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace Hulm {

struct IVideoSource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x3910135a, 0x6aa7, 0x495a, {0xae, 0xf0, 0xce, 0xe9, 0xd8, 0xf9, 0x2f, 0xf7}};

  virtual nuvmediatypes::FrameRate GetFrameRate() = 0;                       // 5
  virtual nuvmediatypes::FrameRect GetFrameRect() = 0;                       // 6
  virtual std::int32_t VideoSlot7() = 0;                                     // 7
  virtual Quor::OpaqueValue16 VideoSlot8() = 0;                              // 8
  virtual nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0;         // 9
  virtual bool VideoSlot10() = 0;                                            // 10
  virtual nuvmediatypes::FieldType GetFieldType() = 0;                       // 11
  virtual nuvmediatypes::FieldType GetNativeFieldType() = 0;                 // 12
  virtual bool VideoSlot13() = 0;                                            // 13
  virtual std::int32_t VideoSlot14() = 0;                                    // 14
  virtual bool VideoSlot15() = 0;                                            // 15
  virtual bool VideoSlot16() = 0;                                            // 16
  // Packed 0x00BBGGRR.
  virtual std::uint32_t GetAlphaMatteColor() = 0;                            // 17
  virtual bool VideoSlot18() = 0;                                            // 18
  // Replaces the vector's contents with the native pixel formats.
  virtual void GetNativePixelFormats(nuvmediatypes::PixelFormatVector& outFormats) = 0;  // 19
  virtual void VideoSlot20() = 0;                                            // 20
  virtual bool VideoSlot21() = 0;                                            // 21
  virtual std::uint32_t VideoSlot22() = 0;                                   // 22
  virtual nuvcore::utility::UTF16String VideoSlot23() = 0;                   // 23
  virtual bool VideoSlot24() = 0;                                            // 24
  // Slots 25 and 27 take five arguments; the implementation releases inContext.
  virtual Zyl::ResultCode VideoSlot25(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                      const Quor::BinaryData& inPrefs, std::int32_t inFlags,
                                      Zyl::InterfaceRef<ZylUnknown> inContext) = 0;  // 25
  virtual bool VideoSlot26() = 0;                                            // 26
  virtual Zyl::ResultCode VideoSlot27(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                      const Quor::BinaryData& inPrefs, std::int32_t inFlags,
                                      Zyl::InterfaceRef<ZylUnknown> inContext) = 0;  // 27
  // GetFrame without the cache-only flag (false).
  virtual Zyl::ResultCode VideoSlot28(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                      const Quor::BinaryData& inPrefs,
                                      Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) = 0;  // 28
  // The frame at the time, rendered to the parameters; with inCacheOnly only a cached
  // frame is answered (0 and an empty output when there is none).
  virtual Zyl::ResultCode GetFrame(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                   const Quor::BinaryData& inPrefs, bool inCacheOnly,
                                   Zyl::InterfaceRef<Quor::IVideoFrame>& outFrame) = 0;  // 29
  virtual bool VideoSlot30() = 0;                                            // 30
  virtual bool VideoSlot31() = 0;                                            // 31
  virtual std::int32_t VideoSlot32() = 0;                                    // 32
  virtual nuvmediatypes::TickTime VideoSlot33() = 0;                         // 33
  virtual bool VideoSlot34() = 0;                                            // 34
  // Rewrites the record to what the source will render for it.
  virtual Zyl::ResultCode AdjustRenderParameters(nuvmediatypes::TickTime inTime,
                                                 RenderParameters* ioParameters) = 0;  // 35
  virtual nuvcore::utility::Guid VideoSlot36(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                             const Quor::BinaryData& inPrefs) = 0;  // 36
  virtual nuvcore::utility::Guid GetIdentifierForSourceVideo(nuvmediatypes::TickTime inTime,
                                                             const RenderParameters* inParameters,
                                                             const Quor::BinaryData& inPrefs) = 0;  // 37
  virtual Quor::OpaqueValue16 VideoSlot38() = 0;                             // 38
  virtual nuvcore::utility::Guid GetContentState() = 0;                      // 39
  virtual bool VideoSlot40() = 0;                                            // 40
  virtual void VideoSlot41() = 0;                                            // 41
  virtual bool VideoSlot42() = 0;                                            // 42
  virtual Quor::OpaqueValue16 VideoSlot43(bool& outFlag) = 0;                // 43
};

}  // namespace Hulm
