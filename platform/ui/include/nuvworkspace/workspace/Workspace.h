#pragma once
// The workspace of a top-level window: the drawing services its dialogs use.
// Immutable once made; any thread.
#include <boost/intrusive_ptr.hpp>

#include "nuvui/drawbot/SupplierInterface.h"

namespace nuvworkspace::workspace {

class Workspace {
 public:
  explicit Workspace(boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> supplier)
      : mSupplier(std::move(supplier)) {}

  boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> GetDrawingSupplier() const { return mSupplier; }

 private:
  boost::intrusive_ptr<nuvui::drawbot::SupplierInterface> mSupplier;
};

}  // namespace nuvworkspace::workspace
