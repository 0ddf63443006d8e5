#pragma once
// A top-level window of the host: its workspace and the window node that dialogs open
// over (which runs them through the host's dialog runner). Made by the host; the
// accessors are safe from any thread, the window node is used by the thread that runs
// a dialog.
#include <boost/intrusive_ptr.hpp>
#include <memory>

#include "nuvui/ui/DialogRunner.h"
#include "nuvui/ui/UI_Window.h"
#include "nuvworkspace/workspace/Workspace.h"

namespace nuvworkspace::workspace {

class TopLevelWindow {
 public:
  TopLevelWindow(std::shared_ptr<Workspace> workspace, std::shared_ptr<nuvui::ui::DialogRunner> runner);

  Workspace* GetWorkspace() const { return mWorkspace.get(); }
  boost::intrusive_ptr<nuvui::ui::UI_Window> GetParentNode() const { return mNode; }

 private:
  std::shared_ptr<Workspace> mWorkspace;
  boost::intrusive_ptr<nuvui::ui::UI_Window> mNode;
};

}  // namespace nuvworkspace::workspace
