#include "Arguments.h"

#include <charconv>

#include "HostError.h"

namespace veyrahost {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!word.starts_with("--")) {
      mPositional.push_back(word);
      continue;
    }
    const std::string name = word.substr(2);
    if (flagOptions.count(name)) {
      mFlags.insert(name);
    } else if (valueOptions.count(name)) {
      if (i + 1 >= words.size()) throw UsageError("option " + word + " needs a value");
      mValues[name] = words[++i];
    } else {
      throw UsageError("unknown option " + word);
    }
  }
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
  const auto it = mValues.find(option);
  if (it == mValues.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int32_t> Arguments::Integer(const std::string& option) const {
  const auto text = Value(option);
  if (!text) return std::nullopt;
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (text->empty() || error != std::errc() || stop != end)
    throw UsageError("option --" + option + " needs a whole number, not \"" + *text + "\"");
  return value;
}

}  // namespace veyrahost
