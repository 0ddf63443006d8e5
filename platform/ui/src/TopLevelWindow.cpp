/*
 * Creates the window node, identified as "mainWindow", around the host's dialog runner and keeps
 * the workspace beside it.
 */
#include "nuvworkspace/workspace/TopLevelWindow.h"

namespace nuvworkspace::workspace {

TopLevelWindow::TopLevelWindow(std::shared_ptr<Workspace> workspace, std::shared_ptr<nuvui::ui::DialogRunner> runner)
    : mWorkspace(std::move(workspace)), mNode(new nuvui::ui::UI_Window(u"mainWindow", std::move(runner))) {}

}  // namespace nuvworkspace::workspace
