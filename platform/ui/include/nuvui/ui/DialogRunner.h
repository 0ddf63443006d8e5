#pragma once
// Runs a dialog modally: shows it, lets the user work its controls and returns once the
// dialog is closed, by its OK or Cancel button or by closing the window. The host
// provides one per main window (a terminal, a test script). Called on the thread that
// opens the dialog.
#include "nuvui/ui/UI_Dialog.h"

namespace nuvui::ui {

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  // Returns with dialog.IsClosed() true.
  virtual void RunModal(UI_Dialog& dialog) = 0;
};

}  // namespace nuvui::ui
