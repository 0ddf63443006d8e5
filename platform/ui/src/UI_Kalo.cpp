/*
 * Takes a script from its text to a running dialog: it parses, picks the layout by name, builds
 * the view, calls InitializeView and runs the view over the window found from mParent. The view
 * stays in mView afterwards, so its controls can still be looked up.
 */
#include "nuvkalo/UI_Kalo.h"

#include "KaloBuilder.h"
#include "nuvcore/config/Error.h"
#include "nuvkalo/KaloParser.h"
#include "nuvkalo/KaloScriptError.h"
#include "nuvui/ui/UI_Window.h"

namespace nuvkalo {
namespace {

// The search starts at the node itself, so a parent that is the window counts.
nuvui::ui::UI_Window* WindowOf(nuvui::ui::UI_Node* node) {
  for (; node != nullptr; node = node->GetParent())
    if (auto* window = dynamic_cast<nuvui::ui::UI_Window*>(node)) return window;
  return nullptr;
}

}  // namespace

UI_Kalo::UI_Kalo(nuvcore::utility::UTF16String layoutName,
                 boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier,
                 boost::intrusive_ptr<nuvui::ui::UI_Node> parent)
    : mLayoutName(std::move(layoutName)), mSupplier(std::move(supplier)), mParent(std::move(parent)) {}

UI_Kalo::~UI_Kalo() = default;

void UI_Kalo::InitializeView() {}

void UI_Kalo::ParseKaloScript(std::istream& script, bool inBuildOnly) {
  const KaloScript parsed = KaloParser::Parse(script);
  const std::string name = nuvcore::utility::ToStdString(nuvcore::utility::View(mLayoutName));
  const KaloLayout* layout = parsed.Find(name);
  if (layout == nullptr) throw KaloScriptError(1, 1, "no layout named '" + name + "' in the script");
  // Assigned only after a successful build, so a script that fails leaves the earlier view in
  // place.
  mView = KaloBuilder::BuildView(*layout);
  mView->SetDrawingSupplier(mSupplier);
  InitializeView();
  // A build-only call needs no window above the parent.
  if (inBuildOnly) return;
  nuvui::ui::UI_Window* window = WindowOf(mParent.get());
  NUV_REQUIRE(window != nullptr, "nuvkalo::UI_Kalo::ParseKaloScript");
  window->RunModal(*mView);
}

boost::intrusive_ptr<nuvui::ui::UI_Node> UI_Kalo::GetUINodePtr(std::u16string_view identifier) const {
  return mView ? mView->FindNode(identifier) : nullptr;
}

}  // namespace nuvkalo
