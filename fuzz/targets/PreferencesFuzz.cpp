// The five preferences exports on any blob (VeyraMedia/PreferencesExports.h): the
// identifier and options read back exactly the blob's code units, a rebuilt blob holds
// exactly those units, and an identifier's own blob names it again.
#include <algorithm>

#include "FuzzTarget.h"
#include "VeyraMedia/PreferencesExports.h"
#include "nuvcore/config/Error.h"

namespace {

using nuvcore::utility::UTF16String;

// Joins byte pairs with the low byte first: 0x41 0x00 gives 0x0041. Nothing is checked here, so
// the caller must keep from + 2 * count within the bytes.
UTF16String UnitsAt(veyra::fuzz::Input bytes, std::size_t from, std::size_t count) {
  UTF16String units;
  for (std::size_t i = 0; i < count; ++i)
    units.push_back(static_cast<char16_t>(bytes[from + 2 * i] | (bytes[from + 2 * i + 1] << 8)));
  return units;
}

veyra::fuzz::Input BytesOf(const Quor::BinaryData& blob) { return {blob.GetData(), blob.GetSize()}; }

}  // namespace

VEYRA_FUZZ_TARGET(Preferences) {
  using veyra::fuzz::Expect;
  const Quor::BinaryData blob = input.empty() ? Quor::BinaryData() : Quor::BinaryData(input.data(), input.size());
  // An odd last byte belongs to no unit: 5 bytes give 2 units.
  const std::size_t units = input.size() / 2;

  UTF16String idText;
  UTF16String options;
  nuvcore::utility::Guid id;
  veyra::fuzz::Refused("the preferences readers", [&] {
    idText = VeyraMedia::PrefsToSourceIDAsString(blob);
    id = VeyraMedia::PrefsToSourceID(blob);
    options = VeyraMedia::PrefsToApplicationSpecificRenderOptions(blob);
  });
  Expect(idText == UnitsAt(input, 0, std::min<std::size_t>(units, 36)), "the identifier text is not the blob's first 36 code units");
  // A text that does not parse must give the nil identifier, not an exception.
  Expect(id == nuvcore::utility::Guid::Parse(std::u16string_view(idText)).value_or(nuvcore::utility::Guid::Nil()),
         "the identifier is not what its text names");
  // The identifier's 36 units fill bytes 0 to 71, so options need at least 74 bytes to hold one
  // unit; 77 bytes hold 2. Testing the size first also keeps the unsigned subtraction from
  // wrapping.
  Expect(options == (input.size() < 74 ? UTF16String() : UnitsAt(input, 72, (input.size() - 72) / 2)),
         "the options are not the code units from byte 72");

  Quor::BinaryData rebuilt;
  const bool refused = veyra::fuzz::Refused<nuvcore::config::Error>(
      "BuildPrefsWithApplicationSpecificRenderOptions", [&] { rebuilt = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(idText, options); });
  // The equality works both ways: two empty texts must be refused, and one non-empty text is
  // enough for a blob.
  Expect(refused == (idText.empty() && options.empty()), "only two empty texts are refused");
  if (!refused) {
    const auto bytes = BytesOf(rebuilt);
    Expect(bytes.size() == 2 * (idText.size() + options.size()), "a rebuilt blob of another size than its two texts");
    // The options follow the identifier directly, not at byte 72: after a 3-unit identifier they
    // start at byte 6. The size check above keeps both reads in range.
    Expect(UnitsAt(bytes, 0, idText.size()) == idText && UnitsAt(bytes, 2 * idText.size(), options.size()) == options,
           "a rebuilt blob that does not hold its two texts");
  }

  // Nil also stands for text that named no identifier, so it has no blob to check.
  if (!id.IsNil()) {
    const Quor::BinaryData own = VeyraMedia::SourceIDToPrefs(id);
    Expect(own.GetSize() == 72, "an identifier's blob is not 72 bytes");
    Expect(VeyraMedia::PrefsToSourceID(own) == id, "an identifier's blob names another identifier");
    // The comparison is with the identifier's own writing, because idText may spell the same
    // identifier in another letter case.
    Expect(VeyraMedia::PrefsToSourceIDAsString(own) == nuvcore::utility::ToUTF16(id.AsStdString()), "an identifier's blob holds another text");
  }
}
