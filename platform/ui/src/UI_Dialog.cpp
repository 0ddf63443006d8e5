/*
 * Records how the dialog ended: the first closing event sets mClosing and later ones leave it as
 * it is.
 */
#include "nuvui/ui/UI_Dialog.h"

#include "nuvui/controls/UI_Button.h"

namespace nuvui::ui {

// Defined here because releasing the buttons needs the complete UI_Button, which the header only
// declares.
UI_Dialog::~UI_Dialog() = default;

nuvcore::utility::UTF16String UI_Dialog::GetTitle() const {
  const auto* name = GetAttribute("name");
  return name ? *name : nuvcore::utility::UTF16String();
}

void UI_Dialog::SetOkButton(boost::intrusive_ptr<controls::UI_Button> button) { mOkButton = std::move(button); }

void UI_Dialog::SetCancelButton(boost::intrusive_ptr<controls::UI_Button> button) {
  mCancelButton = std::move(button);
}

// Buttons are matched by address, not identifier; one that is neither OK nor Cancel leaves the
// dialog open.
void UI_Dialog::ButtonPressed(const controls::UI_Button& button) {
  if (IsClosed()) return;
  if (&button == mOkButton.get()) mClosing = Closing::kOkButton;
  else if (&button == mCancelButton.get()) mClosing = Closing::kCancelButton;
}

void UI_Dialog::CloseWindow() {
  if (!IsClosed()) mClosing = Closing::kWindowClosed;
}

}  // namespace nuvui::ui
