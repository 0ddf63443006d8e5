/*
 * Runs a dialog without a user: it records what the dialog shows, plays a prepared list of steps
 * on its controls and stores the outcome as a Run. The controls are noted before the first step,
 * so the run shows them as the dialog opened, not as the steps left them. The mutex guards only
 * the step list and the stored runs.
 */
#include "nuvui/ui/ScriptedDialogRunner.h"

#include "nuvui/controls/UI_Button.h"
#include "nuvui/controls/UI_Popup.h"

namespace nuvui::ui {
namespace {

using Run = ScriptedDialogRunner::Run;
using Step = ScriptedDialogRunner::Step;

std::u16string Plain(const nuvcore::utility::UTF16String& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const std::u16string& text) { return nuvcore::utility::ToStdString(std::u16string_view(text)); }

void NoteControls(UI_Node& node, Run& run) {
  if (auto* popup = dynamic_cast<controls::UI_Popup*>(&node)) {
    run.popupValues[Plain(popup->GetIdentifier())] = popup->GetValue();
    // Taking the entry before the loop lists a popup without items too, with an empty list.
    auto& items = run.popupItems[Plain(popup->GetIdentifier())];
    for (const auto& item : popup->GetItems()) items.push_back(Plain(item));
  }
  if (auto* button = dynamic_cast<controls::UI_Button*>(&node)) {
    run.buttonLabels[Plain(button->GetIdentifier())] = Plain(button->GetLabel());
    run.buttonStates[Plain(button->GetIdentifier())] = button->GetButtonState();
  }
  for (const auto& child : node.GetChildren()) NoteControls(*child, run);
}

// Plays one step; answers a fault text, empty when the step was played.
std::string Play(UI_Dialog& dialog, const Step& step) {
  if (step.action == Step::Action::kCloseWindow) {
    dialog.CloseWindow();
    return {};
  }
  // The counted pointer keeps the node alive while the handlers of a press or choice run.
  const auto node = dialog.FindNode(step.identifier);
  if (!node) return "no control '" + Narrow(step.identifier) + "'";
  if (step.action == Step::Action::kPress) {
    auto* button = dynamic_cast<controls::UI_Button*>(node.get());
    if (button == nullptr) return "'" + Narrow(step.identifier) + "' is not a button";
    button->Press();
    return {};
  }
  auto* popup = dynamic_cast<controls::UI_Popup*>(node.get());
  if (popup == nullptr) return "'" + Narrow(step.identifier) + "' is not a popup";
  // With three items, the values 0 to 2 are accepted.
  if (step.value < 0 || static_cast<std::size_t>(step.value) >= popup->GetItems().size())
    return "'" + Narrow(step.identifier) + "' has no item " + std::to_string(step.value);
  popup->Choose(step.value);
  return {};
}

}  // namespace

// A run already under way keeps the steps it copied at its start.
void ScriptedDialogRunner::SetSteps(std::vector<Step> steps) {
  std::lock_guard lock(mMutex);
  mSteps = std::move(steps);
}

std::vector<Run> ScriptedDialogRunner::GetRuns() const {
  std::lock_guard lock(mMutex);
  return mRuns;
}

void ScriptedDialogRunner::RunModal(UI_Dialog& dialog) {
  std::vector<Step> steps;
  {
    std::lock_guard lock(mMutex);
    steps = mSteps;
  }
  Run run;
  run.title = Plain(dialog.GetTitle());
  if (const auto* supplier = dialog.GetDrawingSupplier()) run.surface = supplier->GetSurfaceName();
  run.hasOkButton = dialog.GetOkButton() != nullptr;
  run.hasCancelButton = dialog.GetCancelButton() != nullptr;
  NoteControls(dialog, run);
  // The steps run without the lock: their handlers are the dialog's code.
  for (const auto& step : steps) {
    // Steps left over once the dialog has closed are dropped without a fault.
    if (dialog.IsClosed()) break;
    std::string fault = Play(dialog, step);
    if (fault.empty()) continue;
    run.faults.push_back(std::move(fault));
    // Closing here makes the check at the top of the loop end the play, so a run stops at its
    // first fault.
    dialog.CloseWindow();
  }
  // Changes nothing if a step closed the dialog; otherwise the run ends as kWindowClosed.
  dialog.CloseWindow();
  run.closing = dialog.GetClosing();
  std::lock_guard lock(mMutex);
  mRuns.push_back(std::move(run));
}

}  // namespace nuvui::ui
