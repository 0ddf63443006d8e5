/*
 * Walks the parsed nodes top down and makes each control through a table that pairs its name with
 * a maker function and the block it may take. BuildView checks and makes the dialog, then
 * AddChildren and BuildNode call each other down the tree. A control gets its attributes before
 * its block is read, and joins its parent only once its own subtree is complete. A node that
 * breaks a rule ends the build with an error at its line and column, and no partial view is
 * returned.
 */
#include "KaloBuilder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "nuvcore/config/Localizer.h"
#include "nuvkalo/KaloScriptError.h"
#include "nuvui/controls/UI_Button.h"
#include "nuvui/controls/UI_Popup.h"

namespace nuvkalo {
namespace {

using nuvui::ui::UI_Node;
using NodePtr = boost::intrusive_ptr<UI_Node>;

// The labels of the buttons an OK and Cancel row makes.
constexpr const char* kOkLabel = "$$$/nuvui/Button/OK=OK";
constexpr const char* kCancelLabel = "$$$/nuvui/Button/Cancel=Cancel";

// Takes the raw argument text, not the localised one, so that lookups by identifier do not depend
// on the language. A node without the argument gets an empty identifier.
nuvcore::utility::UTF16String Identifier(const KaloNode& node) {
  const KaloValue* identifier = node.Find("identifier");
  return identifier ? nuvcore::utility::ToUTF16(identifier->text) : nuvcore::utility::UTF16String();
}

// What the braces after a control may hold: nothing, further controls, or the items of a popup.
enum class Block { kNone, kControls, kPopupItems };

struct ControlKind {
  std::string_view control;
  Block block;
  NodePtr (*make)(const KaloNode&);
};

// The instantiations share one signature, so their addresses can stand in kControls as makers.
template <class Node>
NodePtr Make(const KaloNode& node) {
  return NodePtr(new Node(node.control, Identifier(node)));
}

NodePtr MakeOkCancelRow(const KaloNode& node) {
  NodePtr row = Make<UI_Node>(node);
  for (const auto& [identifier, label] : {std::pair{u"okButton", kOkLabel}, std::pair{u"cancelButton", kCancelLabel}}) {
    NodePtr button(new nuvui::controls::UI_Button("nuv_button", identifier));
    button->SetAttribute("name", nuvcore::config::Localizer::Get().Localize(label));
    row->AddChild(std::move(button));
  }
  return row;
}

// Every control the engine builds. The dialog itself is made only as the view.
constexpr std::array kControls{
    ControlKind{"nuv_groupbox", Block::kControls, &Make<UI_Node>},
    ControlKind{"nuv_row", Block::kControls, &Make<UI_Node>},
    ControlKind{"nuv_column", Block::kControls, &Make<UI_Node>},
    ControlKind{"nuv_static_text", Block::kNone, &Make<nuvui::controls::UI_ControlView>},
    ControlKind{"nuv_button", Block::kNone, &Make<nuvui::controls::UI_Button>},
    ControlKind{"nuv_popup", Block::kPopupItems, &Make<nuvui::controls::UI_Popup>},
    ControlKind{"nuv_ok_cancel_row", Block::kNone, &MakeOkCancelRow},
};

[[noreturn]] void Fail(const KaloNode& node, const std::string& what) {
  throw KaloScriptError(node.line, node.column, what);
}

// Only quoted texts go through the localizer; numbers and words keep their spelling, so width: 120
// becomes the attribute text "120".
void SetAttributes(UI_Node& target, const KaloNode& node) {
  const auto& localizer = nuvcore::config::Localizer::Get();
  for (const auto& argument : node.arguments) {
    target.SetAttribute(argument.name, argument.value.kind == KaloValue::Kind::kText
                                           ? localizer.Localize(argument.value.text)
                                           : nuvcore::utility::ToUTF16(argument.value.text));
  }
}

// An item without a name is still added, with an empty text, rather than skipped.
void AddPopupItems(nuvui::controls::UI_Popup& popup, const KaloNode& node) {
  for (const auto& item : node.children) {
    if (item.control != "nuv_popup_item") Fail(item, "a popup holds only nuv_popup_item, not '" + item.control + "'");
    if (!item.children.empty()) Fail(item, "'nuv_popup_item' takes no block");
    const KaloValue* name = item.Find("name");
    popup.AddItem(name ? nuvcore::config::Localizer::Get().Localize(name->text) : nuvcore::utility::UTF16String());
  }
}

void AddChildren(UI_Node& parent, const std::vector<KaloNode>& nodes);

NodePtr BuildNode(const KaloNode& node) {
  // These checks come before the table lookup so that a known but misplaced name gets a message
  // about its place, not "unknown control".
  if (node.isView) Fail(node, "only the layout's first level may hold the view");
  if (node.control == "nuv_dialog") Fail(node, "'nuv_dialog' stands only as the layout's view");
  if (node.control == "nuv_popup_item") Fail(node, "'nuv_popup_item' stands only inside a nuv_popup");
  const auto kind = std::ranges::find(kControls, node.control, &ControlKind::control);
  if (kind == kControls.end()) Fail(node, "unknown control '" + node.control + "'");
  // An empty pair of braces passes, because the parser leaves the same empty children for it as
  // for a semicolon.
  if (kind->block == Block::kNone && !node.children.empty()) Fail(node, "'" + node.control + "' takes no block");
  NodePtr built = kind->make(node);
  SetAttributes(*built, node);
  // The cast holds because only the nuv_popup row has kPopupItems, and its maker creates a
  // UI_Popup.
  if (kind->block == Block::kPopupItems) AddPopupItems(static_cast<nuvui::controls::UI_Popup&>(*built), node);
  if (kind->block == Block::kControls) AddChildren(*built, node.children);
  return built;
}

void AddChildren(UI_Node& parent, const std::vector<KaloNode>& nodes) {
  for (const auto& node : nodes) parent.AddChild(BuildNode(node));
}

}  // namespace

boost::intrusive_ptr<nuvui::ui::UI_Dialog> KaloBuilder::BuildView(const KaloLayout& layout) {
  // The parser accepts several nodes, or none, at the first level, so the single view is enforced
  // here. The size is tested first because front() needs an element.
  if (layout.nodes.size() != 1 || !layout.nodes.front().isView)
    throw KaloScriptError(layout.line, 1, "the layout '" + layout.name + "' must hold exactly one view");
  const KaloNode& node = layout.nodes.front();
  if (node.control != "nuv_dialog") Fail(node, "the view must be a nuv_dialog, not '" + node.control + "'");
  boost::intrusive_ptr<nuvui::ui::UI_Dialog> view(new nuvui::ui::UI_Dialog(node.control, Identifier(node)));
  SetAttributes(*view, node);
  AddChildren(*view, node.children);
  return view;
}

}  // namespace nuvkalo
