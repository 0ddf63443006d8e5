#include "nuvworkspace/workspace/WorkspaceUtils.h"

#include <mutex>
#include <utility>

namespace nuvworkspace::workspace {
namespace {

struct MainWindow {
  std::mutex mutex;
  std::shared_ptr<TopLevelWindow> window;
};

MainWindow& TheMainWindow() {
  static MainWindow main;
  return main;
}

}  // namespace

std::shared_ptr<TopLevelWindow> WorkspaceUtils::FindMainTopLevelWindow() {
  MainWindow& main = TheMainWindow();
  std::lock_guard lock(main.mutex);
  return main.window;
}

void WorkspaceUtils::SetMainTopLevelWindow(std::shared_ptr<TopLevelWindow> window) {
  MainWindow& main = TheMainWindow();
  std::shared_ptr<TopLevelWindow> previous;
  std::lock_guard lock(main.mutex);
  // The old window goes after the lock is released (previous is declared first).
  previous = std::exchange(main.window, std::move(window));
}

}  // namespace nuvworkspace::workspace
