/*
 * Runs a modal dialog as a text conversation. It gathers the dialog's popups and buttons once,
 * then repeats a cycle of printing the current state, reading a line and applying it, until the
 * dialog reports itself closed. Answers are tried as a button first and as a popup item second,
 * and the change is made on the real controls, so the next printout shows its effect.
 */
#include "TerminalDialogRunner.h"

#include <algorithm>
#include <string>
#include <vector>

#include "nuvui/controls/UI_Button.h"
#include "nuvui/controls/UI_Popup.h"

namespace veyrahost {
namespace {

using nuvui::controls::UI_Button;
using nuvui::controls::UI_Popup;

std::string Text(const nuvcore::utility::UTF16String& text) {
  return nuvcore::utility::ToStdString(nuvcore::utility::View(text));
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII UTF-8 text can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  // A blank line has to return here, because substr would throw on npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Visits a node before its children, so the popup numbers shown to the user follow tree order. The
// pointers are borrowed from the dialog and are valid only while its nodes exist.
void Collect(nuvui::ui::UI_Node& node, std::vector<UI_Popup*>& popups, std::vector<UI_Button*>& buttons) {
  if (auto* popup = dynamic_cast<UI_Popup*>(&node)) popups.push_back(popup);
  if (auto* button = dynamic_cast<UI_Button*>(&node)) buttons.push_back(button);
  for (const auto& child : node.GetChildren()) Collect(*child, popups, buttons);
}

// The item a word names: its number from 1, or its text (any letter case); -1 for none.
std::int32_t ItemOf(const UI_Popup& popup, const std::string& word) {
  const auto& items = popup.GetItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first item matching either way wins, so if item 1 has the text "2", the word "2" picks
    // item 1.
    if (word == std::to_string(i + 1) || Lower(word) == Lower(Trimmed(Text(items[i])))) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace

void TerminalDialogRunner::RunModal(nuvui::ui::UI_Dialog& dialog) {
  std::vector<UI_Popup*> popups;
  std::vector<UI_Button*> buttons;
  Collect(dialog, popups, buttons);
  // Enter presses the OK button unless some button is marked as default; if several are, the last
  // one found is used.
  UI_Button* defaultButton = dialog.GetOkButton();
  for (auto* button : buttons)
    if (button->IsDefault()) defaultButton = button;

  while (!dialog.IsClosed()) {
    mOutput << "\n" << Text(dialog.GetTitle()) << "\n";
    for (std::size_t p = 0; p < popups.size(); ++p) {
      mOutput << "  " << (popups.size() > 1 ? std::to_string(p + 1) + ". " : "") << Text(popups[p]->GetLabel());
      const auto& items = popups[p]->GetItems();
      for (std::size_t i = 0; i < items.size(); ++i) {
        const bool chosen = static_cast<std::int32_t>(i) == popups[p]->GetValue();
        mOutput << (chosen ? "  [" : "   ") << i + 1 << " " << Text(items[i]) << (chosen ? "]" : " ");
      }
      mOutput << "\n";
    }
    mOutput << "  buttons:";
    for (auto* button : buttons) mOutput << " " << Text(button->GetLabel()) << (button == defaultButton ? " (Enter)" : "");
    mOutput << "\n" << (popups.empty() ? "" : "choose an item, ") << "ok or cancel> " << std::flush;

    std::string line;
    if (!std::getline(mInput, line)) {
      mOutput << "\n(end of input: the dialog is closed without a button)\n";
      // Once input has ended no answer can come, so the dialog is closed here; looping again would
      // never finish.
      dialog.CloseWindow();
      return;
    }
    const std::string answer = Lower(Trimmed(line));
    // If the button asked for does not exist, the answer falls through and is tried as an item.
    // After a press the loop condition decides: a dialog that stays open is printed again.
    if ((answer.empty() || answer == "ok") && (answer == "ok" ? dialog.GetOkButton() : defaultButton)) {
      (answer == "ok" ? dialog.GetOkButton() : defaultButton)->Press();
      continue;
    }
    if (answer == "cancel" && dialog.GetCancelButton()) {
      dialog.GetCancelButton()->Press();
      continue;
    }
    // A bare word is enough for a single popup. With several, the answer needs a number, as in
    // "2=off"; otherwise popup stays null and the answer is rejected.
    UI_Popup* popup = popups.size() == 1 ? popups.front() : nullptr;
    std::string word = answer;
    // Splits at the first '=', so an item text containing one can still be given, as in "1=a=b".
    // This form also reaches an item called "ok" or "cancel", which alone would press the button.
    if (const auto equals = answer.find('='); equals != std::string::npos) {
      const std::string number = Trimmed(answer.substr(0, equals));
      for (std::size_t p = 0; p < popups.size(); ++p)
        if (number == std::to_string(p + 1)) popup = popups[p];
      word = Trimmed(answer.substr(equals + 1));
    }
    const std::int32_t item = popup ? ItemOf(*popup, word) : -1;
    if (item < 0) {
      mOutput << "not understood: \"" << Trimmed(line) << "\"\n";
      continue;
    }
    popup->Choose(item);
  }
}

}  // namespace veyrahost
