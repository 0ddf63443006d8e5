#pragma once
// Runs the plug-in's dialogs in the terminal: the dialog is shown on standard error
// (its title, each popup with its numbered items and the chosen one, the buttons) and
// answered from standard input, one line at a time. Single-threaded (the thread that
// opens the dialog).
#include <istream>
#include <ostream>

#include "nuvui/ui/DialogRunner.h"

namespace veyrahost {

class TerminalDialogRunner : public nuvui::ui::DialogRunner {
 public:
  TerminalDialogRunner(std::istream& input, std::ostream& output) : mInput(input), mOutput(output) {}

  // A line is an item of a popup ("2", or the item's text; "P=ITEM" names popup P when
  // the dialog has several), "ok" or an empty line for the default button, "cancel"
  // for Cancel. The end of the input closes the dialog's window (no button).
  void RunModal(nuvui::ui::UI_Dialog& dialog) override;

 private:
  std::istream& mInput;
  std::ostream& mOutput;
};

}  // namespace veyrahost
