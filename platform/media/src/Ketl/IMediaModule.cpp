/*
 * Gives media modules a default that forwards media info creation to CreateMediaInfo, and a test
 * whether a number written as text equals the module's file type code in either byte order.
 */
#include "Ketl/IMediaModule.h"

#include <sstream>

namespace Ketl {
namespace {

// 0x11223344 becomes 0x44332211; applying it twice gives the first value back.
std::uint32_t ReverseBytes(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

}  // namespace

Zyl::ResultCode IMediaModule::CreateMediaInfoDefault(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                                     nuvcore::utility::UTF16String& ioPath, std::int32_t inArg3,
                                                     Quor::BinaryData& ioPrefs, std::int32_t inArg5,
                                                     std::int32_t inArg6, std::int32_t inArg7, std::int32_t inArg8,
                                                     std::int32_t inArg9, std::int32_t inArg10, std::int32_t inArg11,
                                                     bool inHasPrefs, bool inArg13) {
  return CreateMediaInfo(outMediaInfo, ioPath, inArg3, ioPrefs, inArg5, inArg6, inArg7, inArg8, inArg9, inArg10,
                         inArg11, inHasPrefs, inArg13);
}

bool IMediaModule::MatchesFileTypeText(const nuvcore::utility::UTF16String& inText) {
  std::istringstream in(nuvcore::utility::ToStdString(inText));
  std::int32_t number = 0;
  // Text without a leading number, or with one outside the int32 range, fails the extraction. Zero
  // never matches, and characters after the number are ignored.
  if (!(in >> number) || number == 0) return false;
  const std::uint32_t code = GetFileTypeCode();
  // The cast keeps the bits, so a code with its top bit set is matched by its negative decimal
  // form: "-1" matches 0xFFFFFFFF.
  const auto value = static_cast<std::uint32_t>(number);
  return value == code || value == ReverseBytes(code);
}

}  // namespace Ketl
