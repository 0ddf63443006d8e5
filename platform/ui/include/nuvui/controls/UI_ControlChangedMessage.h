#pragma once
// Sent by a control when the user changed it: a button was pressed, a popup item chosen.
#include "nuvui/ui/MessageT.h"
#include "nuvui/ui/UI_Node.h"

namespace nuvui::controls {

class UI_ControlChangedMessage : public ui::MessageT<ui::UI_Node> {
 public:
  using MessageT::MessageT;
};

}  // namespace nuvui::controls
