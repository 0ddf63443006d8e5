#pragma once
// Broadcast to a property container's station when a write was not made because it
// would have replaced a read-only value: the key, the value that was not written and
// the number of the item it was meant for. A value type: one thread at a time.
#include <cstdint>

#include "Hulm/SerializeableValue.h"
#include "Zyl/MessageImpl.h"
#include "nuvcore/utility/ImmutableString.h"

namespace Hulm {

class OverrideReadOnlyPropertyWarningMessage : public Zyl::MessageImpl<OverrideReadOnlyPropertyWarningMessage> {
 public:
  OverrideReadOnlyPropertyWarningMessage(nuvcore::utility::ImmutableString key, SerializeableValue value,
                                         std::int64_t itemID)
      : mKey(std::move(key)), mValue(std::move(value)), mItemID(itemID) {}

  const nuvcore::utility::ImmutableString& GetKey() const { return mKey; }
  const SerializeableValue& GetValue() const { return mValue; }
  std::int64_t GetItemID() const { return mItemID; }

 private:
  nuvcore::utility::ImmutableString mKey;
  SerializeableValue mValue;
  std::int64_t mItemID;
};

}  // namespace Hulm
