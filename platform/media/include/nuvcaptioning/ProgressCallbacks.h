#pragma once
// Progress reports of the captioning library while it reads caption data.
#include <boost/function.hpp>

namespace nuvcaptioning {

struct ProgressCallbacks {
  // Called with the fraction read so far (0 to 1), on the reading thread.
  boost::function<void(double fraction)> onProgress;
};

}  // namespace nuvcaptioning
