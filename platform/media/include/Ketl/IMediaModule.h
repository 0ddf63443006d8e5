#pragma once
// The importer module interface of the host's media layer. Slots, after ZylUnknown's
// five: 5 GetModuleName, 6 GetModuleDisplayName, 7 GetFileTypes, 8 Operation8,
// 9 GetModuleRevision, 10 MatchesModuleRevision, 11 GetFileTypeCode, 12-14 QueryFlag12-14,
// 15 CreateMediaInfoDefault, 16 CreateMediaInfo, 17 MatchesFileTypeText, 18 GetModuleRef.
// Slots 15 and 17 have the interface's own behaviour; modules normally keep it.
// Every slot may be called from any host thread.
#include <cstdint>

#include "Ketl/FileTypeEntry.h"
#include "Quor/BinaryData.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {
struct IMediaInfo;
}

namespace Ketl {

// A second identifier under which the host asks modules for this interface.
inline constexpr Zyl::InterfaceID kMediaModuleSecondaryIID{
    0xa8496a7e, 0x2ecb, 0x4d57, {0x84, 0xe5, 0xe8, 0xd4, 0x92, 0x4c, 0xc5, 0x06}};

struct IMediaModule : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x209a9f82, 0xa0ee, 0x49d4, {0xbe, 0xf0, 0xe5, 0xcc, 0xd1, 0xb1, 0xf1, 0x5c}};

  virtual nuvcore::utility::UTF16String GetModuleName() = 0;         // 5
  virtual nuvcore::utility::UTF16String GetModuleDisplayName() = 0;  // 6
  // Appends the module's file types to the host's list.
  virtual void GetFileTypes(FileTypeList& ioFileTypes) = 0;  // 7
  virtual void Operation8() = 0;                             // 8
  virtual std::int32_t GetModuleRevision() = 0;              // 9
  virtual bool MatchesModuleRevision(std::int32_t inRevision) = 0;  // 10
  virtual std::uint32_t GetFileTypeCode() = 0;                      // 11
  virtual bool QueryFlag12() = 0;                                   // 12
  virtual bool QueryFlag13() = 0;                                   // 13
  virtual bool QueryFlag14() = 0;                                   // 14
  // The default calls CreateMediaInfo with the same arguments.
  virtual Zyl::ResultCode CreateMediaInfoDefault(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                                 nuvcore::utility::UTF16String& ioPath, std::int32_t inArg3,
                                                 Quor::BinaryData& ioPrefs, std::int32_t inArg5, std::int32_t inArg6,
                                                 std::int32_t inArg7, std::int32_t inArg8, std::int32_t inArg9,
                                                 std::int32_t inArg10, std::int32_t inArg11, bool inHasPrefs,
                                                 bool inArg13);  // 15
  // Creates the media info of the file at ioPath from its preferences ioPrefs. With
  // inHasPrefs false the module chooses the source (and may rewrite ioPath). inArg3,
  // inArg5 to inArg11 and inArg13 are the host's; importers here ignore them.
  virtual Zyl::ResultCode CreateMediaInfo(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                          nuvcore::utility::UTF16String& ioPath, std::int32_t inArg3,
                                          Quor::BinaryData& ioPrefs, std::int32_t inArg5, std::int32_t inArg6,
                                          std::int32_t inArg7, std::int32_t inArg8, std::int32_t inArg9,
                                          std::int32_t inArg10, std::int32_t inArg11, bool inHasPrefs,
                                          bool inArg13) = 0;  // 16
  // The default reads the text as a decimal signed 32-bit number the way an input
  // stream does (leading blanks skipped, reading stops at the first character that is
  // not part of the number). False when reading fails or gives 0; true when the number
  // equals GetFileTypeCode or that code with its four bytes reversed.
  virtual bool MatchesFileTypeText(const nuvcore::utility::UTF16String& inText);  // 17
  virtual Zyl::InterfaceRef<IMediaModule> GetModuleRef() = 0;                      // 18
};

}  // namespace Ketl
