#pragma once
// Shows the render settings dialog of a Vitrel composition over the host's main window.
#include <cstdint>
#include <span>

#include "Zyl/Results.h"
#include "linkwire/VitrelRenderOptions.h"
#include "nuvui/drawbot/SupplierInterface.h"
#include "nuvui/ui/UI_Node.h"

namespace VeyraMedia {

// Answers 0 when the user confirmed the dialog (options then hold its values) and 1
// when the user cancelled or closed it, when the host has no main window, or when the
// library's layout resource is missing or empty (options unchanged). A layout that
// cannot be built (unreadable, or a control of the wrong kind) shows nothing, writes a
// level-0 trace line naming the fault and answers 0xa00f0001 (options unchanged).
// Blocks while the dialog is open. Any thread that may run the host's dialogs.
Zyl::ResultCode ShowVitrelRenderSettingsDialog(veyra::VitrelRenderOptions& options);

// The part after the resource lookup: builds the dialog from `layout` with the drawing
// supplier and parent node and runs it. Answers as above.
Zyl::ResultCode RunVitrelRenderSettingsDialog(veyra::VitrelRenderOptions& options, std::span<const std::uint8_t> layout,
                                              boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier,
                                              boost::intrusive_ptr<nuvui::ui::UI_Node> parent);

}  // namespace VeyraMedia
