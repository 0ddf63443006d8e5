#pragma once
// The file side of an imported clip: path, identifiers, refresh. Every slot may be
// called from any host thread at any time.
// Slots after ZylUnknown's five, in order: 5 GetFilePath, 6 GetDocumentID,
// 7 GetContentIdentifier, 8 MediaFileSlot8 (void, as 9), 9 MediaFileSlot9 (void),
// 10 RefreshFile, 11 MediaFileSlot11 (result code).
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {

struct IMediaFile : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x3879fc07, 0xa1d2, 0x47c6, {0xaa, 0xec, 0x9b, 0xa7, 0x74, 0x03, 0xc7, 0xa0}};

  virtual nuvcore::utility::UTF16String GetFilePath() = 0;  // 5
  virtual nuvcore::utility::Guid GetDocumentID() = 0;  // 6
  virtual nuvcore::utility::Guid GetContentIdentifier() = 0;  // 7
  virtual void MediaFileSlot8() = 0;  // 8
  virtual void MediaFileSlot9() = 0;  // 9
  // Asks the clip to check its file again; changes are reported by message.
  virtual Zyl::ResultCode RefreshFile(const nuvcore::utility::UTF16String& inPath) = 0;  // 10
  virtual Zyl::ResultCode MediaFileSlot11() = 0;  // 11
};

}  // namespace Hulm
