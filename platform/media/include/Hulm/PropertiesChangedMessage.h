#pragma once
// Broadcast to a property container's station by CompleteSet: the keys whose values
// changed since the last CompleteSet, in the order first changed, and the number of
// the item (IProjectItemRoot::GetItemID; -1 for a project's own properties).
// A value type: one thread at a time.
#include <cstdint>
#include <vector>

#include "Zyl/MessageImpl.h"
#include "nuvcore/utility/ImmutableString.h"

namespace Hulm {

class PropertiesChangedMessage : public Zyl::MessageImpl<PropertiesChangedMessage> {
 public:
  PropertiesChangedMessage(std::vector<nuvcore::utility::ImmutableString> keys, std::int64_t itemID)
      : mKeys(std::move(keys)), mItemID(itemID) {}

  const std::vector<nuvcore::utility::ImmutableString>& GetKeys() const { return mKeys; }
  std::int64_t GetItemID() const { return mItemID; }

 private:
  std::vector<nuvcore::utility::ImmutableString> mKeys;
  std::int64_t mItemID;
};

}  // namespace Hulm
