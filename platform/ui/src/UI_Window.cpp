/*
 * Hands a modal dialog to the runner, if there is one, and then closes the dialog in either case.
 */
#include "nuvui/ui/UI_Window.h"

namespace nuvui::ui {

UI_Window::UI_Window(nuvcore::utility::UTF16String identifier, std::shared_ptr<DialogRunner> runner)
    : UI_Node("window", std::move(identifier)), mRunner(std::move(runner)) {}

void UI_Window::RunModal(UI_Dialog& dialog) {
  if (mRunner) mRunner->RunModal(dialog);
  dialog.CloseWindow();
}

}  // namespace nuvui::ui
