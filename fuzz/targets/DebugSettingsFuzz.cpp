// The two settings texts of the environment on any text: the debug database's
// "key=value;key=value" (nuvcore/debug/DebugDatabase.h) and the trace levels'
// "Category:level,..." (nuvcore/debug/Trace.h). Every entry with '=' and a key is
// taken and reads back byte for byte; every trace level read is one the text names.
#include <string>

#include "FuzzTarget.h"
#include "nuvcore/debug/DebugDatabase.h"
#include "nuvcore/debug/Trace.h"

namespace {

std::u8string_view AsUTF8(std::string_view text) { return {reinterpret_cast<const char8_t*>(text.data()), text.size()}; }

// The entries the text holds, a later one of the same key winning.
std::map<std::string, std::string> EntriesOf(std::string_view text) {
  std::map<std::string, std::string> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view entry = text.substr(start, end - start);
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos && equals > 0) entries[std::string(entry.substr(0, equals))] = entry.substr(equals + 1);
    start = end + 1;
  }
  return entries;
}

std::size_t CountEntries(std::string_view text) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::size_t equals = text.substr(start, end - start).find('=');
    if (equals != std::string_view::npos && equals > 0) ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace

VEYRA_FUZZ_TARGET(DebugSettings) {
  using veyra::fuzz::Expect;
  const std::string_view text = veyra::fuzz::AsText(input);
  auto& database = nuvcore::debug::DebugDatabase::Instance();
  std::size_t taken = 0;
  veyra::fuzz::Refused("DebugDatabase::LoadFromText", [&] { taken = database.LoadFromText(text); });
  Expect(taken == CountEntries(text), "LoadFromText took another number of entries than the text holds");
  const std::u8string_view absent = u8"\x01" "absent";
  for (const auto& [key, value] : EntriesOf(text)) {
    Expect(nuvcore::utility::ToStdString(nuvcore::utility::View(database.GetEntry(AsUTF8(key), absent))) == value,
           "an entry does not read back byte for byte: " + key);
    database.RemoveEntry(AsUTF8(key));
  }

  std::map<std::string, int, std::less<>> levels;
  veyra::fuzz::Refused("TraceLevelsFromText", [&] { levels = nuvcore::debug::TraceLevelsFromText(text); });
  for (const auto& [category, level] : levels) {
    Expect(!category.empty(), "a trace level for an empty category");
    Expect(category.find_first_of(",;:") == std::string::npos, "a trace category holding a separator");
    Expect(text.find(category + ":") != std::string_view::npos, "a trace category the text does not name: " + category);
  }
}
