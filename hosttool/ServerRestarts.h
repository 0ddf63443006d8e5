#pragma once
// Says on standard error, while it lives, that the render server died and the link goes
// on with a new one: "veyra-host: the render server was restarted: process N was killed
// by signal 9 (Killed), 2.0 s after it started; the new one is process M", or for
// socket:PATH "veyra-host: the link to the render server at PATH had broken; a new link
// was made". Both are the link client's level-0 VeyraLink trace lines; the category is
// switched on at level 0 when the user's VEYRA_TRACE does not, and when the user's trace
// output goes to standard error the trace line itself says it. Once the tool was asked to
// stop by a signal, restarts are not said.
#include <mutex>
#include <string_view>

namespace veyrahost {

class ServerRestarts {
 public:
  ServerRestarts();
  ~ServerRestarts();
  ServerRestarts(const ServerRestarts&) = delete;
  ServerRestarts& operator=(const ServerRestarts&) = delete;

 private:
  void Hear(std::string_view line);

  std::mutex mMutex;  // one line at a time on standard error
  int mSink = 0;
};

}  // namespace veyrahost
