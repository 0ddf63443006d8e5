#pragma once
// The view of a dialog: its title ("name" attribute), the controls below it, the
// buttons that close it, and whether and how it was closed. Run by a DialogRunner.
#include <boost/intrusive_ptr.hpp>

#include "nuvui/drawbot/SupplierInterface.h"
#include "nuvui/ui/UI_Node.h"

namespace nuvui::controls {
class UI_Button;
}

namespace nuvui::ui {

class UI_Dialog : public UI_Node {
 public:
  // How the dialog was closed.
  enum class Closing { kOpen, kOkButton, kCancelButton, kWindowClosed };

  using UI_Node::UI_Node;
  ~UI_Dialog() override;

  nuvcore::utility::UTF16String GetTitle() const;

  // The buttons that close the dialog; either may stay unset.
  void SetOkButton(boost::intrusive_ptr<controls::UI_Button> button);
  void SetCancelButton(boost::intrusive_ptr<controls::UI_Button> button);
  controls::UI_Button* GetOkButton() const { return mOkButton.get(); }
  controls::UI_Button* GetCancelButton() const { return mCancelButton.get(); }

  // The drawing services the dialog was made with.
  void SetDrawingSupplier(boost::intrusive_ptr<drawbot::SupplierInterface> supplier) {
    mSupplier = std::move(supplier);
  }
  drawbot::SupplierInterface* GetDrawingSupplier() const { return mSupplier.get(); }

  // A button of the dialog was pressed: the OK or Cancel button closes it.
  void ButtonPressed(const controls::UI_Button& button);
  // The user closed the window without a button. Nothing happens once closed.
  void CloseWindow();
  bool IsClosed() const { return mClosing != Closing::kOpen; }
  Closing GetClosing() const { return mClosing; }

 private:
  boost::intrusive_ptr<controls::UI_Button> mOkButton;
  boost::intrusive_ptr<controls::UI_Button> mCancelButton;
  boost::intrusive_ptr<drawbot::SupplierInterface> mSupplier;
  Closing mClosing = Closing::kOpen;
};

}  // namespace nuvui::ui
