#pragma once
// The declarative layout engine: builds a dialog from a layout script and runs it.
// A dialog class derives from UI_Kalo, names its layout, and binds its controls in
// InitializeView, which the engine calls once the view exists and before the dialog is
// shown. One object is used by one thread (the one that shows the dialog).
#include <boost/intrusive_ptr.hpp>
#include <istream>
#include <string_view>

#include "nuvcore/utility/Strings.h"
#include "nuvui/drawbot/SupplierInterface.h"
#include "nuvui/ui/UI_Dialog.h"
#include "nuvui/ui/UI_Node.h"

namespace nuvkalo {

class UI_Kalo {
 public:
  // `layoutName`: the layout of the script to build; `parent`: a node of the window the
  // dialog opens over (its UI_Window, or a node below it).
  UI_Kalo(nuvcore::utility::UTF16String layoutName, boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier,
          boost::intrusive_ptr<nuvui::ui::UI_Node> parent);
  virtual ~UI_Kalo();
  UI_Kalo(const UI_Kalo&) = delete;
  UI_Kalo& operator=(const UI_Kalo&) = delete;

  // Reads the script, builds the view of this object's layout, calls InitializeView and,
  // unless `inBuildOnly`, runs the dialog modally over the parent's window and returns
  // once it is closed. A script that cannot be read, that has no layout of this name, or
  // whose layout cannot be built raises KaloScriptError before anything is shown; running
  // without a parent window is a contract violation.
  void ParseKaloScript(std::istream& script, bool inBuildOnly);

  // The built view; null before ParseKaloScript built it.
  boost::intrusive_ptr<nuvui::ui::UI_Dialog> GetView() const { return mView; }
  // The node of the view with that identifier; null when there is none (or no view).
  boost::intrusive_ptr<nuvui::ui::UI_Node> GetUINodePtr(std::u16string_view identifier) const;

 protected:
  // Called once the view is built, before the dialog runs. The base binds nothing.
  virtual void InitializeView();

 private:
  nuvcore::utility::UTF16String mLayoutName;
  boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> mSupplier;
  boost::intrusive_ptr<nuvui::ui::UI_Node> mParent;
  boost::intrusive_ptr<nuvui::ui::UI_Dialog> mView;
};

}  // namespace nuvkalo
