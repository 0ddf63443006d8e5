#pragma once
// A popup menu of items; its value is the index of the chosen item.
#include <cstdint>
#include <vector>

#include "nuvui/controls/UI_ControlView.h"

namespace nuvui::controls {

class UI_Popup : public UI_ControlView {
 public:
  using UI_ControlView::UI_ControlView;

  void AddItem(nuvcore::utility::UTF16String label) { mItems.push_back(std::move(label)); }
  const std::vector<nuvcore::utility::UTF16String>& GetItems() const { return mItems; }

  // Sets the value without telling the change handlers (the program sets it). A value
  // that is not an item's index is a contract violation.
  void SetValue(std::int32_t value);
  std::int32_t GetValue() const { return mValue; }

  // What the user does: the value becomes `value` and, when it changed, the change
  // handlers run. A value that is not an item's index is a contract violation.
  void Choose(std::int32_t value);

 private:
  bool IsItem(std::int32_t value) const;

  std::vector<nuvcore::utility::UTF16String> mItems;
  std::int32_t mValue = 0;
};

}  // namespace nuvui::controls
