#pragma once
// The command line after the command name: positional words and "--name value"
// options (or "--name" flags). Single-threaded.
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace veyrahost {

class Arguments {
 public:
  // `valueOptions` take a value; `flagOptions` do not; of the value options, only
  // `repeatedOptions` may be given more than once (a second value of any other would
  // silently replace the first). Anything else starting with "--", and a repeated
  // single-valued option, is a UsageError.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
            const std::set<std::string>& flagOptions = {}, const std::set<std::string>& repeatedOptions = {});

  const std::vector<std::string>& Positional() const { return mPositional; }
  // The one positional word, the project file; a UsageError naming `command` otherwise.
  const std::string& Project(std::string_view command) const;
  // A UsageError naming `command` when there is any positional word.
  void NoFileNames(std::string_view command) const;

  // The option's value (the last one of an option that may repeat).
  std::optional<std::string> Value(const std::string& option) const;
  // Every value the option was given, in command-line order.
  std::vector<std::string> Values(const std::string& option) const;
  // The option's value; a UsageError saying `missing` when it is absent or empty.
  std::string Required(const std::string& option, const std::string& missing) const;
  bool Flag(const std::string& option) const { return mFlags.count(option) != 0; }
  // The option as a whole decimal number from `least` to `most`; a UsageError naming
  // that range (and `unit`, " Hz") for any other text, also for a whole number beyond it.
  std::optional<std::int32_t> Integer(const std::string& option,
                                      std::int32_t least = std::numeric_limits<std::int32_t>::min(),
                                      std::int32_t most = std::numeric_limits<std::int32_t>::max(),
                                      std::string_view unit = {}) const;

  // A number (whole or, for a floating-point T, decimal) that fills the whole text;
  // nothing for any other text or a value out of T's range.
  template <class T>
  static std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
  }

 private:
  std::vector<std::string> mPositional;
  std::map<std::string, std::string> mValues;
  std::map<std::string, std::vector<std::string>> mAllValues;
  std::set<std::string> mFlags;
};

}  // namespace veyrahost
