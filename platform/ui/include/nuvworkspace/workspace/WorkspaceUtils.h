#pragma once
// The host's main top-level window, which a plug-in's dialogs open over. Thread-safe.
#include <memory>

#include "nuvworkspace/workspace/TopLevelWindow.h"

namespace nuvworkspace::workspace {

class WorkspaceUtils {
 public:
  // The main window, or null when the host has none (a host without a user interface).
  static std::shared_ptr<TopLevelWindow> FindMainTopLevelWindow();

  // Stand-in extension: the host sets (or, with null, removes) its main window.
  static void SetMainTopLevelWindow(std::shared_ptr<TopLevelWindow> window);
};

}  // namespace nuvworkspace::workspace
