/*
 * Holds the tree together: adding a child links both directions, and lookups descend from a node
 * through its children.
 */
#include "nuvui/ui/UI_Node.h"

#include "nuvcore/config/Error.h"

namespace nuvui::ui {

UI_Node::UI_Node(std::string kind, nuvcore::utility::UTF16String identifier)
    : mKind(std::move(kind)), mIdentifier(std::move(identifier)) {}

UI_Node::~UI_Node() {
  // A child held elsewhere outlives its parent and would otherwise keep a dangling pointer.
  for (const auto& child : mChildren) child->mParent = nullptr;
}

const nuvcore::utility::UTF16String* UI_Node::GetAttribute(std::string_view name) const {
  const auto found = mAttributes.find(name);
  return found == mAttributes.end() ? nullptr : &found->second;
}

void UI_Node::SetAttribute(std::string name, nuvcore::utility::UTF16String value) {
  mAttributes.insert_or_assign(std::move(name), std::move(value));
}

void UI_Node::AddChild(boost::intrusive_ptr<UI_Node> child) {
  NUV_REQUIRE(child && child->mParent == nullptr, "nuvui::ui::UI_Node::AddChild");
  // Must precede the move below, which leaves child null.
  child->mParent = this;
  mChildren.push_back(std::move(child));
}

boost::intrusive_ptr<UI_Node> UI_Node::FindNode(std::u16string_view identifier) {
  // An empty identifier matches the first node that has none.
  if (nuvcore::utility::View(mIdentifier) == identifier) return this;
  for (const auto& child : mChildren)
    if (auto found = child->FindNode(identifier)) return found;
  return nullptr;
}

}  // namespace nuvui::ui
