/*
 * Gathers what the modal render settings dialog needs, runs it and hands back the edited options.
 * One function finds the main window, the drawing supplier and the layout bytes; the other feeds
 * the layout to the dialog and turns the outcome into a result code. The dialog edits its own
 * copy, so the caller's options change only in the final assignment after a confirmation.
 */
#include "options/ShowVitrelRenderSettingsDialog.h"

#include <sstream>
#include <vector>

#include "host/TraceLine.h"
#include "nuvcore/config/Error.h"
#include "nuvcore/utility/ModuleResources.h"
#include "nuvkalo/KaloScriptError.h"
#include "nuvworkspace/workspace/WorkspaceUtils.h"
#include "options/VitrelRenderSettingsDialog.h"
#include "resources/LibraryResources.h"

namespace VeyraMedia {
namespace {

constexpr Zyl::ResultCode kNotShown = 1;
constexpr std::u16string_view kLayoutResourceType = u"kalo";

}  // namespace

Zyl::ResultCode RunVitrelRenderSettingsDialog(veyra::VitrelRenderOptions& options, std::span<const std::uint8_t> layout,
                                              boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier,
                                              boost::intrusive_ptr<nuvui::ui::UI_Node> parent) {
  if (layout.empty()) return kNotShown;
  VitrelRenderSettingsDialog dialog(std::move(supplier), std::move(parent), options);
  std::stringstream script;
  // Written with an explicit length, so a zero byte in the layout does not end the script early.
  script.write(reinterpret_cast<const char*>(layout.data()), static_cast<std::streamsize>(layout.size()));
  try {
    // This call also runs the dialog and returns after it has closed, which is why the cancelled
    // state can be read straight afterwards.
    dialog.ParseKaloScript(script, false);
  } catch (const nuvkalo::KaloScriptError& error) {
    VEYRA_TRACE_LINE(0, "Render settings dialog not shown, its layout cannot be read: ", error.what());
    return Zyl::kResult_Failure;
  } catch (const nuvcore::config::Error& error) {
    VEYRA_TRACE_LINE(0, "Render settings dialog not shown, its layout does not fit: ", error.what());
    return Zyl::kResult_Failure;
  }
  if (dialog.IsCancelled()) return kNotShown;
  options = dialog.GetOptions();
  return Zyl::kResult_Success;
}

Zyl::ResultCode ShowVitrelRenderSettingsDialog(veyra::VitrelRenderOptions& options) {
  const auto window = nuvworkspace::workspace::WorkspaceUtils::FindMainTopLevelWindow();
  if (!window) return kNotShown;
  const auto* workspace = window->GetWorkspace();
  // A window without a workspace does not stop the dialog; it is then built with a null supplier.
  auto supplier = workspace ? workspace->GetDrawingSupplier() : nullptr;
  // An address inside this library selects the library's own module for the resource lookup, not
  // that of the host's executable.
  const auto module = nuvcore::utility::GetModuleHandleFromAddress(AddressInLibrary());
  std::vector<std::uint8_t> layout;
  if (!nuvcore::utility::GetBinaryFromModule(module, nuvcore::utility::View(VitrelRenderSettingsDialog::DialogName()),
                                             kLayoutResourceType, layout))
    return kNotShown;
  return RunVitrelRenderSettingsDialog(options, layout, std::move(supplier), window->GetParentNode());
}

}  // namespace VeyraMedia
