#pragma once
// A linked sequence on the in-process render server, opened the way the media info's
// opening chain does it (create server, connect, open project, find source), for the
// frame tests and benchmarks that go through the real link client. Single-threaded.
#include <boost/shared_ptr.hpp>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/BlockingCall.h"
#include "renderserver/RenderServer.h"
#include "veyra/SplicaServer.h"

namespace framestest {

inline const nuvcore::utility::Guid kSequenceID{
    0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};

// A Splica project text with one sequence of the given frame size: 24 frames per
// second, 3000 s long, so that frame indices fill all three bytes of the index code.
inline std::string SequenceProject(int width, int height, const std::string& topMembers = {}) {
  return R"({"application": "Splica", "sources": [{"id": ")" + kSequenceID.AsStdString() +
         R"(", "name": "Sequence 01", "duration": 3000, "frameRate": 24,
         "frame": {"x": 0, "y": 0, "width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         "}}]" + (topMembers.empty() ? "" : ", " + topMembers) + "}";
}

// Writes a project file into a folder of its own; both are removed at the end.
class ProjectFile {
 public:
  ProjectFile(const std::string& name, const std::string& text) {
    mFolder = std::filesystem::temp_directory_path() / ("veyra-frames-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(mFolder);
    mPath = mFolder / name;
    std::ofstream(mPath, std::ios::binary) << text;
  }
  ~ProjectFile() {
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;
  const std::filesystem::path& Path() const { return mPath; }

 private:
  std::filesystem::path mFolder;
  std::filesystem::path mPath;
};

// The link source of the sequence in the project, or empty when a step fails.
inline boost::shared_ptr<veyra::Source> OpenLinkedSequence(const std::filesystem::path& path) {
  veyra::renderserver::RegisterInProcessRenderServer();
  boost::shared_ptr<veyra::SplicaServer> server;
  if (VeyraMedia::CallForPointer([](auto holder) { veyra::SplicaServer::CreateVeyraServer(holder, 0); }, server) != 0)
    return {};
  boost::shared_ptr<veyra::Server> session;
  if (VeyraMedia::CallForPointer([&](auto holder) { server->Connect(holder, -1); }, session) != 0) return {};
  const nuvcore::filesupport::File file(nuvcore::utility::ToUTF16(path.string()));
  boost::shared_ptr<veyra::Project> project;
  if (VeyraMedia::CallForPointer([&](auto holder) { session->OpenProject(holder, file); }, project) != 0) return {};
  boost::shared_ptr<veyra::Source> source;
  if (VeyraMedia::CallForPointer([&](auto holder) { project->GetSource(holder, kSequenceID); }, source) != 0) return {};
  return source;
}

}  // namespace framestest
