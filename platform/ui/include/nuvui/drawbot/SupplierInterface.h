#pragma once
// The drawing services of a workspace, handed to the dialogs made in it. This stand-in
// draws nothing itself: a supplier names the surface its dialogs appear on ("terminal",
// "scripted"), which is what a dialog runner shows.
#include <string>

#include "nuvui/ui/IntrusiveCounted.h"

namespace nuvui::drawbot {

class SupplierInterface : public ui::IntrusiveCounted {
 public:
  explicit SupplierInterface(std::string surfaceName) : mSurfaceName(std::move(surfaceName)) {}

  const std::string& GetSurfaceName() const { return mSurfaceName; }

 private:
  std::string mSurfaceName;
};

}  // namespace nuvui::drawbot
