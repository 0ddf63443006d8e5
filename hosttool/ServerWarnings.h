#pragma once
// Shows on standard error, while it lives, what the render server warns about as it reads
// a project (a member of the project file it does not know, with the nearest it does),
// whichever transport carries the warning: "veyra-host: warning: TEXT". The warnings are
// level-0 VeyraRenderServer trace lines; the category is switched on at level 0 when the
// user's VEYRA_TRACE does not, and when the user's trace output goes to standard error
// the trace line itself shows the warning.
#include <mutex>
#include <string_view>

namespace veyrahost {

class ServerWarnings {
 public:
  ServerWarnings();
  ~ServerWarnings();
  ServerWarnings(const ServerWarnings&) = delete;
  ServerWarnings& operator=(const ServerWarnings&) = delete;

 private:
  void Hear(std::string_view line);

  std::mutex mMutex;  // one warning at a time on standard error
  int mSink = 0;
};

}  // namespace veyrahost
