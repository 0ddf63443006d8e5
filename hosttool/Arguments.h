#pragma once
// The command line after the command name: positional words and "--name value"
// options (or "--name" flags). Single-threaded.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veyrahost {

class Arguments {
 public:
  // `valueOptions` take a value; `flagOptions` do not. Anything else starting with
  // "--" is a UsageError.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
            const std::set<std::string>& flagOptions = {});

  const std::vector<std::string>& Positional() const { return mPositional; }
  std::optional<std::string> Value(const std::string& option) const;
  bool Flag(const std::string& option) const { return mFlags.count(option) != 0; }
  // The option as a whole decimal 32-bit number; a UsageError for any other text.
  std::optional<std::int32_t> Integer(const std::string& option) const;

 private:
  std::vector<std::string> mPositional;
  std::map<std::string, std::string> mValues;
  std::set<std::string> mFlags;
};

}  // namespace veyrahost
