#pragma once
// What a project needs to finish loading: the project it is for, how it is loaded and
// where the outcome goes. Slots after ZylUnknown's five: 5 GetProject, 6 GetLoadType,
// 7 GetLoadStatus. Made by Ketl::ProjectLoadSupport::Create. Thread-safe.
#include "Hulm/IProjectLoadStatus.h"
#include "Hulm/ProjectLoadType.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

struct IProject;

struct IProjectLoadSupport : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x062560ae, 0x3b7f, 0x4f80, {0xae, 0xa7, 0x7b, 0x85, 0x52, 0x3b, 0x00, 0x12}};

  virtual Zyl::InterfaceRef<IProject> GetProject() = 0;  // 5
  virtual ProjectLoadType GetLoadType() = 0;  // 6
  virtual Zyl::InterfaceRef<IProjectLoadStatus> GetLoadStatus() = 0;  // 7
};

}  // namespace Hulm
