#pragma once
// A push button. Pressing it tells its change handlers, then the dialog it belongs to,
// which closes when the button is its OK or Cancel button.
#include <cstdint>

#include "nuvui/controls/UI_ControlView.h"

namespace nuvui::controls {

class UI_Button : public UI_ControlView {
 public:
  // Bits of SetButtonState: the default button answers the Enter key; the focused
  // button has the keyboard focus when the dialog opens.
  static constexpr std::int32_t kButtonState_Default = 1;
  static constexpr std::int32_t kButtonState_Focused = 2;

  using UI_ControlView::UI_ControlView;

  void SetButtonState(std::int32_t state) { mState = state; }
  std::int32_t GetButtonState() const { return mState; }
  bool IsDefault() const { return (mState & kButtonState_Default) != 0; }

  // What the user does: the change handlers run, then the enclosing dialog hears of it.
  void Press();

 private:
  std::int32_t mState = 0;
};

}  // namespace nuvui::controls
