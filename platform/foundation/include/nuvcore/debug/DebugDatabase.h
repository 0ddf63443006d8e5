#pragma once
// Named diagnostic settings (UTF-8 keys and values). The process-wide database starts
// with the entries of VEYRA_DEBUG_DB, "key=value;key=value": each entry is split at its
// first '='; an entry without '=' or with an empty key is ignored on its own (and said
// on standard error), the others still count. Values are kept byte for byte (no
// trimming). Thread-safe.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nuvcore/utility/Strings.h"

namespace nuvcore::debug {

class DebugDatabase {
 public:
  static DebugDatabase& Instance();

  // The entry's value, or `defaultValue` when there is none. Any thread.
  utility::UTF8String GetEntry(std::u8string_view key, std::u8string_view defaultValue) const;

  // Stand-in extensions. Any thread.
  void SetEntry(std::u8string_view key, std::u8string_view value);
  void RemoveEntry(std::u8string_view key);
  // Adds the entries of a "key=value;key=value" text as described above; answers how
  // many were taken. Entries left out are added to `refused` when given.
  std::size_t LoadFromText(std::string_view text, std::vector<std::string>* refused = nullptr);
  // The keys VEYRA_DEBUG_DB gave, in key order, so that their reader can name those it
  // does not know.
  const std::vector<std::string>& EnvironmentKeys() const { return mEnvironmentKeys; }

 private:
  DebugDatabase();

  mutable std::mutex mMutex;
  std::map<utility::UTF8String, utility::UTF8String, std::less<>> mEntries;
  std::vector<std::string> mEnvironmentKeys;  // fixed at construction
};

}  // namespace nuvcore::debug
