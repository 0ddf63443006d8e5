#pragma once
// The node of a top-level window: the parent of the dialogs opened over it, which it
// runs through the dialog runner its host gave it.
#include <memory>

#include "nuvui/ui/DialogRunner.h"
#include "nuvui/ui/UI_Node.h"

namespace nuvui::ui {

class UI_Window : public UI_Node {
 public:
  UI_Window(nuvcore::utility::UTF16String identifier, std::shared_ptr<DialogRunner> runner);

  // Runs the dialog modally and returns once it is closed; a dialog that the runner
  // left open counts as closed by the window. Without a runner the dialog is closed
  // at once, unseen.
  void RunModal(UI_Dialog& dialog);

 private:
  std::shared_ptr<DialogRunner> mRunner;
};

}  // namespace nuvui::ui
