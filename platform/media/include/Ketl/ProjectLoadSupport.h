#pragma once
// Makes what a project's CompleteLoad needs. Thread-safe.
#include "Hulm/IProject.h"
#include "Hulm/IProjectLoadStatus.h"
#include "Hulm/ProjectLoadType.h"
#include "Zyl/InterfaceRef.h"

namespace Ketl {

class ProjectLoadSupport {
 public:
  // A load support (answering Hulm::IProjectLoadSupport) for the project, loaded the
  // given way, reporting to the status. Empty project or status: an empty answer.
  static Zyl::InterfaceRef<ZylUnknown> Create(const Zyl::InterfaceRef<Hulm::IProject>& project,
                                              Hulm::ProjectLoadType loadType,
                                              const Zyl::InterfaceRef<Hulm::IProjectLoadStatus>& status);
};

}  // namespace Ketl
