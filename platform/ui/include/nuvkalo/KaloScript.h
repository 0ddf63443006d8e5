#pragma once
// The syntax tree of a layout script. A script holds layouts; a layout holds nodes; a
// node is a control name with named arguments and, in braces, nodes of its own:
//
//   layout Name
//   {
//       view nuv_dialog(name: '$$$/Key=Title', spacing: 10, placement: place_column)
//       {
//           nuv_popup(identifier: 'Popup') { nuv_popup_item(name: 'Off'); }
//           nuv_ok_cancel_row();
//       }
//   }
//
// A value is a quoted text ('...' or "...", with \\ \' \" \n \t escapes), a number or a
// bare word (an enumerator such as align_fill). A node ends with its block or with ';'.
// Comments run from // to the line end or between /* and */.
#include <string>
#include <vector>

namespace nuvkalo {

struct KaloValue {
  enum class Kind { kText, kNumber, kWord };
  Kind kind = Kind::kText;
  std::string text;  // UTF-8; for a number, its spelling in the script
};

struct KaloArgument {
  std::string name;
  KaloValue value;
};

struct KaloNode {
  std::string control;
  bool isView = false;  // written "view control(...)"
  std::vector<KaloArgument> arguments;
  std::vector<KaloNode> children;
  int line = 0;  // where the control name stands, from 1
  int column = 0;

  // The argument's value, or null.
  const KaloValue* Find(const std::string& argument) const;
};

struct KaloLayout {
  std::string name;
  std::vector<KaloNode> nodes;
  int line = 0;
};

struct KaloScript {
  std::vector<KaloLayout> layouts;

  // The layout of that name (exact), or null.
  const KaloLayout* Find(const std::string& layoutName) const;
};

}  // namespace nuvkalo
