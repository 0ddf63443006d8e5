#pragma once
// What became of one project load. Slots after ZylUnknown's five: 5 IsComplete,
// 6 MarkComplete. Thread-safe.
#include "Zyl/ZylUnknown.h"

namespace Hulm {

struct IProjectLoadStatus : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xd354cc90, 0x3ae5, 0x466f, {0xba, 0xed, 0x58, 0xfa, 0x08, 0x0a, 0x06, 0x51}};

  // True once the project's CompleteLoad has finished the load.
  virtual bool IsComplete() = 0;  // 5
  virtual void MarkComplete() = 0;  // 6
};

}  // namespace Hulm
