// The render settings dialog of a Vitrel composition, shown over a main window whose
// dialogs a scripted runner plays: the layout resource found in the library's own
// module, what the dialog shows, OK, Cancel and closing the window, and layouts that are
// missing, empty, unreadable or of the wrong control kinds.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "linkwire/VitrelRenderOptions.h"
#include "nuvcore/config/Localizer.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/utility/ModuleResources.h"
#include "nuvui/ui/ScriptedDialogRunner.h"
#include "nuvworkspace/workspace/WorkspaceUtils.h"
#include "options/ShowVitrelRenderSettingsDialog.h"
#include "options/VitrelRenderSettingsDialog.h"
#include "resources/LibraryResources.h"
#include "resources/StringTables.h"

namespace {

using nuvui::ui::ScriptedDialogRunner;
using nuvui::ui::UI_Dialog;
using Closing = UI_Dialog::Closing;

constexpr Zyl::ResultCode kNotShown = 1;
constexpr const char16_t* kPopup = u"RenderGuideLayersPopup";

// The layout text as the library must carry it: CR LF line ends, tabs, no final line end.
const std::string kLayout =
    "layout VitrelRenderSettingsDialog\r\n{\r\n"
    "\tview nuv_dialog(name: '$$$/Veyra/VeyraMedia/VeyraSource/VitrelRenderSettingsDialog/DialogTitle=Vitrel "
    "Composition Render Settings', identifier: 'VitrelRenderSettingsDialog', placement: place_column, spacing: 10, "
    "margin: 15, horizontal: align_fill)\r\n\t{\r\n"
    "\t\tnuv_groupbox(identifier: 'gbDialogExpander', placement: place_column, horizontal: align_fill, minWidth: "
    "500)\r\n\t\t{\r\n"
    "\t\t\tnuv_popup(label: '$$$/Veyra/VeyraMedia/VeyraSource/VitrelRenderSettingsDialog/RenderGuideLayers/"
    "PopupLabel=Guide Layers: ', identifier: 'RenderGuideLayersPopup', minWidth: 90, horizontal: align_center)\r\n"
    "\t\t\t{\r\n"
    "\t\t\t\tnuv_popup_item(name: '$$$/Veyra/VeyraMedia/VeyraSource/VitrelRenderSettingsDialog/RenderGuideLayers/"
    "PopupItemOff=Off');\r\n"
    "\t\t\t\tnuv_popup_item(name: '$$$/Veyra/VeyraMedia/VeyraSource/VitrelRenderSettingsDialog/RenderGuideLayers/"
    "PopupItemOn=On');\r\n"
    "\t\t\t}\r\n\t\t\tnuv_ok_cancel_row();\r\n\t\t}\r\n\t}\r\n}";

// Options with every member set, so that a lost member shows.
veyra::VitrelRenderOptions FullOptions(bool guideLayers) {
  veyra::VitrelRenderOptions options;
  options.renderGuideLayers = guideLayers;
  options.artisanQuality = 7;
  options.SetFlatArtisanOptions({1, 2, 250});
  auto values = boost::make_shared<veyra::CapsuleParamValues>();
  values->Add(nuvcore::utility::ImmutableString(u"Exposure"), {veyra::CapsuleParamValue::kTypeFloat, 1.5f});
  options.SetCapsuleParamValues(values);
  return options;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class RenderSettingsDialog : public testing::Test {
 protected:
  void SetUp() override {
    mRunner = std::make_shared<ScriptedDialogRunner>();
    mWindow = std::make_shared<nuvworkspace::workspace::TopLevelWindow>(
        std::make_shared<nuvworkspace::workspace::Workspace>(new nuvui::drawbot::SupplierInterface("scripted")),
        mRunner);
    nuvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(mWindow);
  }
  void TearDown() override {
    nuvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(nullptr);
    nuvcore::config::Localizer::Get().SetLanguage("en");
  }

  // Shows the dialog on the options with the steps; answers the code.
  Zyl::ResultCode Show(veyra::VitrelRenderOptions& options, std::vector<ScriptedDialogRunner::Step> steps) {
    mRunner->SetSteps(std::move(steps));
    return VeyraMedia::ShowVitrelRenderSettingsDialog(options);
  }
  Zyl::ResultCode RunWith(const std::string& layout, veyra::VitrelRenderOptions& options,
                          std::vector<ScriptedDialogRunner::Step> steps) {
    mRunner->SetSteps(std::move(steps));
    return VeyraMedia::RunVitrelRenderSettingsDialog(options, Bytes(layout), mWindow->GetWorkspace()->GetDrawingSupplier(),
                                                     mWindow->GetParentNode());
  }
  ScriptedDialogRunner::Run OnlyRun() const {
    const auto runs = mRunner->GetRuns();
    EXPECT_EQ(runs.size(), 1u) << "dialogs shown";
    return runs.empty() ? ScriptedDialogRunner::Run{} : runs.front();
  }

  std::shared_ptr<ScriptedDialogRunner> mRunner;
  std::shared_ptr<nuvworkspace::workspace::TopLevelWindow> mWindow;
};

TEST_F(RenderSettingsDialog, TheLibraryCarriesTheLayoutAsAResourceOfItsOwnModule) {
  const auto module = nuvcore::utility::GetModuleHandleFromAddress(VeyraMedia::AddressInLibrary());
  for (const auto& [name, type] : {std::pair{u"VitrelRenderSettingsDialog", u"kalo"},
                                   std::pair{u"VITRELRENDERSETTINGSDIALOG", u"KALO"}}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(nuvcore::utility::GetBinaryFromModule(module, name, type, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kLayout);
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(nuvcore::utility::GetBinaryFromModule(module, u"VitrelRenderSettingsDialog", u"strings", bytes));
}

TEST_F(RenderSettingsDialog, ShowsOffForOptionsWithoutGuideLayersAndOnWithOkSetsThem) {
  auto options = FullOptions(false);
  EXPECT_EQ(Show(options, {ScriptedDialogRunner::Choose(kPopup, 1), ScriptedDialogRunner::Press(u"okButton")}), 0);
  EXPECT_EQ(options, FullOptions(true));
  const auto run = OnlyRun();
  EXPECT_EQ(run.title, u"Vitrel Composition Render Settings");
  EXPECT_EQ(run.surface, "scripted") << "made with the main window's drawing supplier";
  EXPECT_EQ(run.popupValues.at(kPopup), 0) << "Off";
  EXPECT_EQ(run.popupItems.at(kPopup), (std::vector<std::u16string>{u"Off", u"On"}));
  EXPECT_EQ(run.buttonLabels.at(u"okButton"), u"OK");
  EXPECT_EQ(run.buttonLabels.at(u"cancelButton"), u"Cancel");
  EXPECT_EQ(run.buttonStates.at(u"okButton"), 3);
  EXPECT_EQ(run.buttonStates.at(u"cancelButton"), 0);
  EXPECT_TRUE(run.hasOkButton);
  EXPECT_TRUE(run.hasCancelButton);
  EXPECT_EQ(run.closing, Closing::kOkButton);
  EXPECT_TRUE(run.faults.empty());
}

TEST_F(RenderSettingsDialog, OnThenCancelLeavesTheOptionsUnchanged) {
  auto options = FullOptions(false);
  EXPECT_EQ(Show(options, {ScriptedDialogRunner::Choose(kPopup, 1), ScriptedDialogRunner::Press(u"cancelButton")}),
            kNotShown);
  EXPECT_EQ(options, FullOptions(false));
  EXPECT_EQ(OnlyRun().closing, Closing::kCancelButton);
}

TEST_F(RenderSettingsDialog, ClosingTheWindowWithoutAButtonCountsAsCancel) {
  for (const auto& steps : {std::vector{ScriptedDialogRunner::Choose(kPopup, 0), ScriptedDialogRunner::CloseWindow()},
                            std::vector<ScriptedDialogRunner::Step>{}}) {
    auto options = FullOptions(true);
    EXPECT_EQ(Show(options, steps), kNotShown);
    EXPECT_EQ(options, FullOptions(true));
  }
  for (const auto& run : mRunner->GetRuns()) {
    EXPECT_EQ(run.popupValues.at(kPopup), 1) << "On";
    EXPECT_EQ(run.closing, Closing::kWindowClosed);
  }
}

TEST_F(RenderSettingsDialog, OkWithoutTouchingThePopupCopiesTheOptionsBackUnchanged) {
  for (bool guideLayers : {false, true}) {
    auto options = FullOptions(guideLayers);
    options.artisanQuality = 0;  // the dialog's copy must come back, not defaults
    auto expected = options;
    EXPECT_EQ(Show(options, {ScriptedDialogRunner::Press(u"okButton")}), 0);
    EXPECT_EQ(options, expected);
  }
}

TEST_F(RenderSettingsDialog, TheFirstButtonClosesTheDialog) {
  // The first button closes the dialog: later steps are not played.
  auto options = FullOptions(false);
  EXPECT_EQ(Show(options, {ScriptedDialogRunner::Choose(kPopup, 1), ScriptedDialogRunner::Press(u"cancelButton"),
                           ScriptedDialogRunner::Press(u"okButton")}),
            kNotShown);
  EXPECT_EQ(options, FullOptions(false));
}

TEST_F(RenderSettingsDialog, TextsFollowTheLanguage) {
  VeyraMedia::InstallStringTables();
  nuvcore::config::Localizer::Get().SetLanguage("de");
  auto options = FullOptions(false);
  Show(options, {});
  const auto run = OnlyRun();
  EXPECT_EQ(run.title, u"Rendereinstellungen der Vitrel-Komposition");
  EXPECT_EQ(run.popupItems.at(kPopup), (std::vector<std::u16string>{u"Aus", u"Ein"}));
}

TEST_F(RenderSettingsDialog, WithoutAMainWindowNothingIsShown) {
  nuvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(nullptr);
  auto options = FullOptions(false);
  EXPECT_EQ(Show(options, {ScriptedDialogRunner::Choose(kPopup, 1), ScriptedDialogRunner::Press(u"okButton")}),
            kNotShown);
  EXPECT_EQ(options, FullOptions(false));
  EXPECT_TRUE(mRunner->GetRuns().empty());
}

TEST_F(RenderSettingsDialog, AnEmptyLayoutShowsNothing) {
  auto options = FullOptions(false);
  EXPECT_EQ(RunWith("", options, {ScriptedDialogRunner::Press(u"okButton")}), kNotShown);
  EXPECT_EQ(options, FullOptions(false));
  EXPECT_TRUE(mRunner->GetRuns().empty());
}

struct BadLayout {
  const char* label;
  std::string layout;
  const char* traced;  // the end of the one trace line
};

class RenderSettingsBadLayout : public RenderSettingsDialog, public testing::WithParamInterface<BadLayout> {};

TEST_P(RenderSettingsBadLayout, FailsWithATraceLineAndShowsNothing) {
  const testtrace::TraceCapture trace({{"VeyraMedia", 0}}, testtrace::TraceCapture::StandardError::Silence);
  auto options = FullOptions(false);
  EXPECT_EQ(RunWith(GetParam().layout, options, {ScriptedDialogRunner::Press(u"okButton")}), Zyl::kResult_Failure);
  EXPECT_EQ(options, FullOptions(false));
  EXPECT_TRUE(mRunner->GetRuns().empty());
  const auto lines = trace.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::string(GetParam().traced) + "\r\n"), std::string::npos) << lines[0];
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSettingsBadLayout,
    testing::Values(
        BadLayout{"Truncated", kLayout.substr(0, kLayout.size() - 4),
                  "not shown, its layout cannot be read: layout script line 14, column 2: expected '}' to close the "
                  "block of 'nuv_dialog', found the end of the script"},
        BadLayout{"OtherLayoutName", Replaced(kLayout, "layout VitrelRenderSettingsDialog", "layout Other"),
                  "layout script line 1, column 1: no layout named 'VitrelRenderSettingsDialog' in the script"},
        BadLayout{"UnknownControl", Replaced(kLayout, "nuv_groupbox", "nuv_frame"),
                  "layout script line 5, column 3: unknown control 'nuv_frame'"},
        BadLayout{"OkButtonIsAPopup", Replaced(kLayout, "identifier: 'RenderGuideLayersPopup'", "identifier: 'okButton'"),
                  "its layout does not fit: $$$/nuvcore/utility/Error/InvalidTypeConversion=Invalid type conversion."},
        BadLayout{"PopupIsAGroup",
                  Replaced(Replaced(kLayout, "identifier: 'RenderGuideLayersPopup'", "identifier: 'x'"),
                           "identifier: 'gbDialogExpander'", "identifier: 'RenderGuideLayersPopup'"),
                  "its layout does not fit: $$$/nuvcore/utility/Error/InvalidTypeConversion=Invalid type conversion."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RenderSettingsDialog, WithoutOkAndCancelThePopupIsStillBoundAndTheDialogCountsAsCancelled) {
  const std::string layout = Replaced(kLayout, "\t\t\tnuv_ok_cancel_row();\r\n", "");
  auto options = FullOptions(false);
  EXPECT_EQ(RunWith(layout, options, {ScriptedDialogRunner::Choose(kPopup, 1)}), kNotShown);
  EXPECT_EQ(options, FullOptions(false));
  const auto run = OnlyRun();
  EXPECT_FALSE(run.hasOkButton);
  EXPECT_FALSE(run.hasCancelButton);
  EXPECT_EQ(run.popupValues.at(kPopup), 0);
  EXPECT_EQ(run.closing, Closing::kWindowClosed);
}

TEST_F(RenderSettingsDialog, WithoutThePopupOkStillCopiesTheOptionsBack) {
  const std::string layout =
      "layout VitrelRenderSettingsDialog { view nuv_dialog(name: 'T') { nuv_ok_cancel_row(); } }";
  auto options = FullOptions(true);
  EXPECT_EQ(RunWith(layout, options, {ScriptedDialogRunner::Press(u"okButton")}), 0);
  EXPECT_EQ(options, FullOptions(true));
}

TEST_F(RenderSettingsDialog, AStepThatCannotBePlayedIsAFaultAndClosesTheWindow) {
  auto options = FullOptions(false);
  EXPECT_EQ(Show(options, {ScriptedDialogRunner::Choose(kPopup, 2), ScriptedDialogRunner::Press(u"okButton")}),
            kNotShown);
  EXPECT_EQ(options, FullOptions(false));
  const auto run = OnlyRun();
  EXPECT_EQ(run.faults, std::vector<std::string>{"'RenderGuideLayersPopup' has no item 2"});
  EXPECT_EQ(run.closing, Closing::kWindowClosed);
}

}  // namespace
