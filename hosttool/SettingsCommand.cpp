// veyra-host settings PROJECT [--source ID|NAME] [--host-kind N] [--set guide-layers=on|off]:
// imports a Vitrel composition and edits its render settings through the plug-in's
// dialog: shown in the terminal (standard error, answered on standard input), or, with
// --set, played without asking. Prints the clip's preferences blob before and after.
#include <iostream>
#include <memory>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "TerminalDialogRunner.h"
#include "nuvui/ui/ScriptedDialogRunner.h"
#include "nuvworkspace/workspace/WorkspaceUtils.h"

namespace veyrahost {
namespace {

using nuvworkspace::workspace::WorkspaceUtils;

// The host's main window for the run, removed again at its end.
class MainWindow {
 public:
  MainWindow(const std::string& surface, std::shared_ptr<nuvui::ui::DialogRunner> runner) {
    WorkspaceUtils::SetMainTopLevelWindow(std::make_shared<nuvworkspace::workspace::TopLevelWindow>(
        std::make_shared<nuvworkspace::workspace::Workspace>(new nuvui::drawbot::SupplierInterface(surface)),
        std::move(runner)));
  }
  ~MainWindow() { WorkspaceUtils::SetMainTopLevelWindow(nullptr); }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
};

// The popup value --set asks for, or nothing without --set.
std::optional<std::int32_t> GuideLayersOf(const Arguments& arguments) {
  const auto text = arguments.Value("set");
  if (!text) return std::nullopt;
  if (*text == "guide-layers=on") return 1;
  if (*text == "guide-layers=off") return 0;
  throw UsageError("option --set takes guide-layers=on or guide-layers=off, not \"" + *text + "\"");
}

void PrintPrefs(const char* when, const PluginExports& exports, const Quor::BinaryData& prefs) {
  const auto text = [](const nuvcore::utility::UTF16String& s) { return nuvcore::utility::ToStdString(nuvcore::utility::View(s)); };
  std::cout << when << "  source " << text(exports.PrefsToSourceIDAsString(prefs)) << "  options "
            << text(exports.PrefsToApplicationSpecificRenderOptions(prefs)) << std::endl;
}

}  // namespace

int RunSettings(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "set"});
  const std::string& project = arguments.Project("settings");
  const std::optional<std::int32_t> guideLayers = GuideLayersOf(arguments);
  HostSession session(arguments.Integer("host-kind"));
  std::shared_ptr<nuvui::ui::DialogRunner> runner;
  if (guideLayers) {
    auto scripted = std::make_shared<nuvui::ui::ScriptedDialogRunner>();
    scripted->SetSteps({nuvui::ui::ScriptedDialogRunner::Choose(u"RenderGuideLayersPopup", *guideLayers),
                        nuvui::ui::ScriptedDialogRunner::Press(u"okButton")});
    runner = scripted;
  } else {
    runner = std::make_shared<TerminalDialogRunner>(std::cin, std::cerr);
  }
  const MainWindow window(guideLayers ? "scripted" : "terminal", runner);
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  if (!clip.Info().IsFromVitrelProject())
    throw HostError(Zyl::kResult_NotSupported, "The linked clip \"" + clip.Name() +
                                                   "\" has no render settings to edit: only Vitrel compositions do.");
  Quor::BinaryData prefs = clip.Prefs();
  PrintPrefs("before", session.Exports(), prefs);
  const Zyl::ResultCode code = clip.Info().EditRenderSettings(prefs, 0, 0, {});
  if (Zyl::Failed(code))
    throw HostError(code, "The render settings dialog could not be shown; the preferences are unchanged.");
  if (guideLayers && code != 0)
    throw HostError(Zyl::kResult_Failure, "The render settings dialog did not take --set; the preferences are unchanged.");
  PrintPrefs("after ", session.Exports(), prefs);
  std::cout << (code == 0 ? "accepted" : "cancelled: the settings are unchanged (written in their current form)")
            << std::endl;
  return 0;
}

}  // namespace veyrahost
