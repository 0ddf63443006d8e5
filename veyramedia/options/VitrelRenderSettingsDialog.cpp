/*
 * Connects the controls of the render settings dialog with a copy of the options and a cancelled
 * flag. The constructor only stores the copy; the controls are looked up by name in
 * InitializeView, once the layout has been built. From then on change messages update the flag and
 * the copy, which the caller reads after the dialog has closed.
 */
#include "options/VitrelRenderSettingsDialog.h"

#include <boost/make_shared.hpp>

#include "nuvui/controls/UI_Button.h"
#include "nuvui/controls/UI_ControlChangedMessage.h"
#include "nuvui/ui/NodeCast.h"

namespace VeyraMedia {
namespace {

using nuvui::controls::UI_Button;
using nuvui::controls::UI_ControlChangedMessage;
using nuvui::controls::UI_ControlView;

// A change handler that hands `handle` the change messages among the control's messages.
template <class Handle>
boost::shared_ptr<UI_ControlView::ChangeHandler> OnChanged(Handle handle) {
  // The handler keeps its own copy of handle, so callers can pass a temporary lambda.
  return boost::make_shared<UI_ControlView::ChangeHandler>(
      [handle](const nuvui::ui::MessageT<nuvui::ui::UI_Node>& message) {
        if (const auto* changed = dynamic_cast<const UI_ControlChangedMessage*>(&message)) handle(*changed);
      });
}

// The value that the layout engine's button takes to be the dialog's default button
// with the keyboard focus.
constexpr std::int32_t kOkButtonState = UI_Button::kButtonState_Default | UI_Button::kButtonState_Focused;

}  // namespace

const nuvcore::utility::UTF16String& VitrelRenderSettingsDialog::DialogName() {
  // Being static, the name can be returned by reference and used in the constructor before any
  // member exists. The resource lookup uses the same name.
  static const nuvcore::utility::UTF16String name(u"VitrelRenderSettingsDialog");
  return name;
}

VitrelRenderSettingsDialog::VitrelRenderSettingsDialog(boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier,
                                                       boost::intrusive_ptr<nuvui::ui::UI_Node> parent,
                                                       const veyra::VitrelRenderOptions& options)
    : UI_Kalo(DialogName(), std::move(supplier), std::move(parent)), mOptions(options) {}

VitrelRenderSettingsDialog::~VitrelRenderSettingsDialog() = default;

void VitrelRenderSettingsDialog::InitializeView() {
  mView = GetView();
  const auto cancelButton = nuvui::ui::NodeCast<UI_Button>(GetUINodePtr(u"cancelButton"));
  const auto okButton = nuvui::ui::NodeCast<UI_Button>(GetUINodePtr(u"okButton"));
  if (okButton) mView->SetOkButton(okButton);
  if (cancelButton) mView->SetCancelButton(cancelButton);
  // The handlers hold a plain this pointer, so the dialog object must outlive any message from its
  // controls. The button used last decides the flag.
  if (cancelButton) cancelButton->NotifyWhenChanged(OnChanged([this](const UI_ControlChangedMessage&) { mCancelled = true; }));
  if (okButton) {
    okButton->NotifyWhenChanged(OnChanged([this](const UI_ControlChangedMessage&) { mCancelled = false; }));
    okButton->SetButtonState(kOkButtonState);
  }
  mGuideLayersPopup = nuvui::ui::NodeCast<nuvui::controls::UI_Popup>(GetUINodePtr(u"RenderGuideLayersPopup"));
  // Without the popup the dialog still works with its buttons, and a confirmation returns the
  // options as they came in.
  if (!mGuideLayersPopup) return;
  mGuideLayersPopup->NotifyWhenChanged(OnChanged([this](const UI_ControlChangedMessage&) {
    mOptions.renderGuideLayers = mGuideLayersPopup->GetValue() != 0;
  }));
  // Set after the handler is attached, which does no harm if it causes a change message: true
  // shows as 1, and the handler would store 1 != 0, true again.
  mGuideLayersPopup->SetValue(mOptions.renderGuideLayers ? 1 : 0);
}

}  // namespace VeyraMedia
