#pragma once
// The modal dialog that edits a Vitrel composition's render settings: one popup, guide
// layers Off (0) or On (1), and the OK and Cancel buttons. It works on a copy of the
// options; the caller reads the copy back when the user confirmed (IsCancelled false).
// The layout engine builds it from the library's layout resource and calls
// InitializeView, which binds the controls. One object per edit, used by the thread
// that shows it.
#include <boost/intrusive_ptr.hpp>

#include "linkwire/VitrelRenderOptions.h"
#include "nuvkalo/UI_Kalo.h"
#include "nuvui/controls/UI_Popup.h"
#include "nuvui/ui/UI_Dialog.h"

namespace VeyraMedia {

class VitrelRenderSettingsDialog : public nuvkalo::UI_Kalo {
 public:
  // The dialog's layout and resource name, "VitrelRenderSettingsDialog" (made once).
  static const nuvcore::utility::UTF16String& DialogName();

  VitrelRenderSettingsDialog(boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier,
                             boost::intrusive_ptr<nuvui::ui::UI_Node> parent, const veyra::VitrelRenderOptions& options);
  ~VitrelRenderSettingsDialog() override;

  const veyra::VitrelRenderOptions& GetOptions() const { return mOptions; }
  // True until the OK button is used; Cancel makes it true again.
  bool IsCancelled() const { return mCancelled; }

 protected:
  // Binds OK, Cancel and the guide-layers popup (each only when the layout has it) and
  // shows the options' guide-layers flag in the popup. A node of the right name but of
  // another kind raises nuvcore::config::Error "Invalid type conversion".
  void InitializeView() override;

 private:
  boost::intrusive_ptr<nuvui::ui::UI_Dialog> mView;
  boost::intrusive_ptr<nuvui::controls::UI_Popup> mGuideLayersPopup;
  veyra::VitrelRenderOptions mOptions;
  bool mCancelled = true;
};

}  // namespace VeyraMedia
