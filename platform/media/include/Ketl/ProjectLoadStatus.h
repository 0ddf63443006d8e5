#pragma once
// Makes the status object of one project load. Thread-safe.
#include "Hulm/IProjectLoadStatus.h"
#include "Zyl/InterfaceRef.h"

namespace Ketl {

class ProjectLoadStatus {
 public:
  // A new status, not complete.
  static Zyl::InterfaceRef<Hulm::IProjectLoadStatus> Create();
};

}  // namespace Ketl
