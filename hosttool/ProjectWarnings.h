#pragma once
// Collects, while it lives, what the render server warns about as it reads a project (a
// member of the project file it does not know, with the nearest it does), for a host
// that shows them its own way (the GStreamer element posts them as warnings). The
// warnings are level-0 VeyraRenderServer trace lines, whichever transport carries
// them; the category is switched on at level 0 when it is not. The server warns when
// it reads the file, so a project it already read (and that has not changed) brings
// none. Thread-safe; lines come on any thread.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace veyrahost {

class ProjectWarnings {
 public:
  ProjectWarnings();
  ~ProjectWarnings();
  ProjectWarnings(const ProjectWarnings&) = delete;
  ProjectWarnings& operator=(const ProjectWarnings&) = delete;

  // The warnings so far, in order, without the "warning: " and the line end.
  std::vector<std::string> Lines() const;

 private:
  void Hear(std::string_view line);

  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  int mSink = 0;
};

}  // namespace veyrahost
