/*
 * Keeps property values by key and reports changes in two steps: SetValue records the key it
 * writes, and CompleteSet takes the recorded keys and broadcasts them in one message. Values given
 * through Add are not recorded. Access to the entries is made with the mutex held; the Locked
 * helper expects its caller to hold it already.
 */
#include "PropertyStore.h"

#include <algorithm>

#include "Hulm/IPropertyContainer.h"
#include "Hulm/PropertiesChangedMessage.h"
#include "Zyl/StationUtils.h"

namespace Hulm {

bool PropertyStore::Add(const nuvcore::utility::ImmutableString& key, SerializeableValue value, bool readOnly) {
  const std::lock_guard lock(mMutex);
  return mEntries.emplace(key, Entry{std::move(value), readOnly}).second;
}

bool PropertyStore::GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) const {
  const std::lock_guard lock(mMutex);
  const auto found = mEntries.find(key);
  if (found == mEntries.end()) return false;
  outValue = found->second.value;
  return true;
}

Zyl::ResultCode PropertyStore::SetValue(const nuvcore::utility::ImmutableString& key,
                                        const SerializeableValue& value, std::uint32_t flags) {
  const std::lock_guard lock(mMutex);
  if (WouldOverrideReadOnlyLocked(key, value, flags)) return Zyl::kResult_Failure;
  Entry& entry = mEntries[key];
  entry.value = value;
  // Once read-only, an entry stays so, even after a write that overrides it.
  entry.readOnly = entry.readOnly || (flags & kPropertyFlag_ReadOnly) != 0;
  // A key is listed once, at its first write, even when the value stays the same.
  if (std::find(mChanged.begin(), mChanged.end(), key) == mChanged.end()) mChanged.push_back(key);
  return Zyl::kResult_Success;
}

void PropertyStore::CompleteSet(bool quiet) {
  std::vector<nuvcore::utility::ImmutableString> changed;
  {
    const std::lock_guard lock(mMutex);
    // Emptied before quiet is looked at, so a quiet call drops the recorded keys instead of
    // leaving them for a later message.
    changed.swap(mChanged);
  }
  if (quiet || changed.empty()) return;
  Zyl::StationUtils::BroadcastMessage(mStation, PropertiesChangedMessage(std::move(changed), mItemID));
}

bool PropertyStore::WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key,
                                          const SerializeableValue& value, std::uint32_t flags) const {
  const std::lock_guard lock(mMutex);
  return WouldOverrideReadOnlyLocked(key, value, flags);
}

bool PropertyStore::WouldOverrideReadOnlyLocked(const nuvcore::utility::ImmutableString& key,
                                                const SerializeableValue& value, std::uint32_t flags) const {
  if ((flags & kPropertyFlag_OverrideReadOnly) != 0) return false;
  const auto found = mEntries.find(key);
  // Writing the value already there is not an override.
  return found != mEntries.end() && found->second.readOnly && !(found->second.value == value);
}

}  // namespace Hulm
