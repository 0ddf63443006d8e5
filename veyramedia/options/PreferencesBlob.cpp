/*
 * Packs a source identifier and an optional render options text into one binary blob, and takes
 * them apart again. The blob is bare UTF-16 text without header or length: the identifier fills a
 * field of fixed width at the start and the options take the rest. Writers and readers therefore
 * agree only through that width.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "VeyraMedia/PreferencesExports.h"

namespace VeyraMedia {
namespace {

using nuvcore::utility::UTF16String;

// The width of the identifier field: the length of the nil identifier's text.
const std::size_t kIDUnits = nuvcore::utility::Guid::Nil().AsString().size();
const std::size_t kIDBytes = kIDUnits * 2;

Quor::BinaryData MakeBlob(std::u16string_view units) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  // The low byte goes first whatever the machine's byte order, so 0x0041 is stored as 41 00.
  // ReadUnits puts the pairs together the same way.
  for (const char16_t unit : units) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // units.data() is never null, so empty input reaches the blob's size contract.
  const void* data = bytes.empty() ? static_cast<const void*>(units.data()) : bytes.data();
  return Quor::BinaryData(data, bytes.size());
}

// The whole code units in [offset, offset + maxUnits * 2) that lie inside the blob.
UTF16String ReadUnits(const Quor::BinaryData& prefs, std::size_t offset, std::size_t maxUnits) {
  // This test also keeps the unsigned subtraction below from wrapping when the offset lies past
  // the end.
  if (!prefs.HasData() || prefs.GetSize() <= offset) return {};
  // The division drops an odd last byte: 7 bytes from offset 0 give 3 units.
  const std::size_t units = std::min((prefs.GetSize() - offset) / 2, maxUnits);
  const std::uint8_t* bytes = prefs.GetData() + offset;
  UTF16String text;
  text.reserve(units);
  for (std::size_t i = 0; i < units; ++i)
    text.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return text;
}

}  // namespace

Quor::BinaryData SourceIDToPrefs(const nuvcore::utility::Guid sourceID) {
  return MakeBlob(nuvcore::utility::View(sourceID.AsString()));
}

Quor::BinaryData BuildPrefsWithApplicationSpecificRenderOptions(const UTF16String sourceIDText,
                                                                const UTF16String optionsText) {
  // The identifier text must have exactly kIDUnits units, or the readers will split the blob at
  // the wrong place.
  UTF16String text = sourceIDText;
  if (!optionsText.empty()) text += optionsText;
  return MakeBlob(nuvcore::utility::View(text));
}

UTF16String PrefsToSourceIDAsString(const Quor::BinaryData prefs) { return ReadUnits(prefs, 0, kIDUnits); }

nuvcore::utility::Guid PrefsToSourceID(const Quor::BinaryData prefs) {
  return nuvcore::utility::Guid(nuvcore::utility::View(PrefsToSourceIDAsString(prefs)));
}

UTF16String PrefsToApplicationSpecificRenderOptions(const Quor::BinaryData prefs) {
  if (prefs.GetSize() < kIDBytes) return {};
  // The byte size serves as a limit that is never reached, so everything after the identifier is
  // read.
  return ReadUnits(prefs, kIDBytes, prefs.GetSize());
}

}  // namespace VeyraMedia
