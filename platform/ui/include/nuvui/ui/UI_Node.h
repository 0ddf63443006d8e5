#pragma once
// A node of a user-interface tree: a kind (the layout engine's control name, such as
// "nuv_groupbox"), an identifier, the attributes the layout gave it and its children.
// A parent owns its children; a child knows its parent by a plain pointer that the
// parent clears when it lets the child go. A tree is used by one thread at a time (the
// thread that runs its dialog).
#include <boost/intrusive_ptr.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nuvcore/utility/Strings.h"
#include "nuvui/ui/IntrusiveCounted.h"

namespace nuvui::ui {

class UI_Node : public IntrusiveCounted {
 public:
  UI_Node(std::string kind, nuvcore::utility::UTF16String identifier);
  ~UI_Node() override;

  const std::string& GetKind() const { return mKind; }
  const nuvcore::utility::UTF16String& GetIdentifier() const { return mIdentifier; }

  // An attribute as the layout gave it (texts already localised), or null.
  const nuvcore::utility::UTF16String* GetAttribute(std::string_view name) const;
  void SetAttribute(std::string name, nuvcore::utility::UTF16String value);

  // Appends a child; a child that has a parent already is a contract violation.
  void AddChild(boost::intrusive_ptr<UI_Node> child);
  const std::vector<boost::intrusive_ptr<UI_Node>>& GetChildren() const { return mChildren; }
  UI_Node* GetParent() const { return mParent; }

  // The first node, depth first and this node included, whose identifier is
  // `identifier`; null when there is none.
  boost::intrusive_ptr<UI_Node> FindNode(std::u16string_view identifier);

 private:
  std::string mKind;
  nuvcore::utility::UTF16String mIdentifier;
  std::map<std::string, nuvcore::utility::UTF16String, std::less<>> mAttributes;
  std::vector<boost::intrusive_ptr<UI_Node>> mChildren;
  UI_Node* mParent = nullptr;
};

}  // namespace nuvui::ui
