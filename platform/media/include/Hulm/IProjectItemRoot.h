#pragma once
// The root interface of a project item: what every project item answers for the
// ZylUnknown query (its identifier is ZylUnknown's), so it is reached with
// InterfaceRef::Query<IProjectItemRoot>. An item must make it the first base that it
// hands out for ZylUnknown. Slot 5 GetItemID: the item's number within its project
// (the project's root item is 0). Thread-safe.
#include <cstdint>

#include "Zyl/ZylUnknown.h"

namespace Hulm {

struct IProjectItemRoot : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID = ZylUnknown::kIID;

  virtual std::int64_t GetItemID() = 0;  // 5
};

}  // namespace Hulm
