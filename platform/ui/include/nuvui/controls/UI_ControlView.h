#pragma once
// A control: a node with a label that tells its change handlers when the user changed
// it. Handlers are called in the order they were registered, on the thread that runs
// the dialog.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <vector>

#include "nuvui/ui/MessageT.h"
#include "nuvui/ui/UI_Node.h"

namespace nuvui::controls {

class UI_ControlView : public ui::UI_Node {
 public:
  using ChangeHandler = boost::function<void(const ui::MessageT<ui::UI_Node>&)>;

  using UI_Node::UI_Node;

  // The label the layout gave ("label", else "name"), localised; empty when none.
  nuvcore::utility::UTF16String GetLabel() const;

  // Calls `handler` with a UI_ControlChangedMessage whenever the user changes the
  // control. A null handler is a contract violation.
  void NotifyWhenChanged(boost::shared_ptr<ChangeHandler> handler);

 protected:
  // Calls every change handler with a UI_ControlChangedMessage from this control.
  void SendChanged();

 private:
  std::vector<boost::shared_ptr<ChangeHandler>> mHandlers;
};

}  // namespace nuvui::controls
