#pragma once
// A dialog runner that plays a script of user actions, for tests: choose a popup item,
// press a button, close the window. Each run notes what the dialog showed when it opened
// and plays the steps in order until the dialog closes; when the steps run out with the
// dialog still open, the window is closed (as a user closing it). A step that cannot be
// played (no such control, a control of another kind, an item that does not exist) is
// noted as a fault and closes the window. Thread-safe; dialogs run on the caller's thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nuvui/ui/DialogRunner.h"

namespace nuvui::ui {

class ScriptedDialogRunner : public DialogRunner {
 public:
  struct Step {
    enum class Action { kChoose, kPress, kCloseWindow };
    Action action;
    std::u16string identifier;
    std::int32_t value = 0;
  };

  // What one run saw when the dialog opened, and how it ended.
  struct Run {
    std::u16string title;
    std::string surface;  // the drawing supplier's surface name
    std::map<std::u16string, std::int32_t> popupValues;
    std::map<std::u16string, std::vector<std::u16string>> popupItems;
    std::map<std::u16string, std::u16string> buttonLabels;
    std::map<std::u16string, std::int32_t> buttonStates;
    bool hasOkButton = false;
    bool hasCancelButton = false;
    UI_Dialog::Closing closing = UI_Dialog::Closing::kOpen;
    std::vector<std::string> faults;
  };

  static Step Choose(std::u16string popup, std::int32_t value) { return {Step::Action::kChoose, std::move(popup), value}; }
  static Step Press(std::u16string button) { return {Step::Action::kPress, std::move(button), 0}; }
  static Step CloseWindow() { return {Step::Action::kCloseWindow, {}, 0}; }

  // The steps of every later run (each run plays them from the start).
  void SetSteps(std::vector<Step> steps);
  std::vector<Run> GetRuns() const;

  void RunModal(UI_Dialog& dialog) override;

 private:
  mutable std::mutex mMutex;
  std::vector<Step> mSteps;
  std::vector<Run> mRuns;
};

}  // namespace nuvui::ui
