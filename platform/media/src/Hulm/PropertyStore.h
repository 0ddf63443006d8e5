#pragma once
// The properties behind a project's or an item's IPropertyContainer: values by key,
// each possibly read-only, the keys changed since the last CompleteSet, and the
// station they are reported to. Thread-safe: one mutex over the values; messages are
// broadcast after it is released, because subscribers may read the properties.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Hulm/SerializeableValue.h"
#include "Zyl/Results.h"
#include "Zyl/StationRegistry.h"
#include "nuvcore/utility/ImmutableString.h"

namespace Hulm {

class PropertyStore {
 public:
  // itemID goes into the messages (-1 for a project's own properties).
  PropertyStore(Zyl::StationID station, std::int64_t itemID) : mStation(std::move(station)), mItemID(itemID) {}
  PropertyStore(const PropertyStore&) = delete;
  PropertyStore& operator=(const PropertyStore&) = delete;

  // Stores a value while the object is built; false when the key is already there.
  bool Add(const nuvcore::utility::ImmutableString& key, SerializeableValue value, bool readOnly);

  bool GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) const;
  Zyl::ResultCode SetValue(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                           std::uint32_t flags);
  void CompleteSet(bool quiet);
  bool WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                             std::uint32_t flags) const;
  const Zyl::StationID& GetStationID() const { return mStation; }

 private:
  struct Entry {
    SerializeableValue value;
    bool readOnly = false;
  };
  bool WouldOverrideReadOnlyLocked(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                                   std::uint32_t flags) const;

  const Zyl::StationID mStation;
  const std::int64_t mItemID;
  mutable std::mutex mMutex;
  std::map<nuvcore::utility::ImmutableString, Entry> mEntries;
  std::vector<nuvcore::utility::ImmutableString> mChanged;  // lives until the next CompleteSet
};

}  // namespace Hulm
