// Every bundled example opens through the server of its kind and renders a frame.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "renderserver/ProjectFileReader.h"
#include "xlane/VideoBlockHeader.h"

namespace {

using namespace linktest;
using veyra::ConnectionStatus;

// Decides both the server an example is opened with and the route to its source: the first three
// ways go through a project, the last two through a file server.
enum class Way { kSplicaProject, kVitrelProject, kGlimraProject, kRastelFile, kFcpFile };

struct Example {
  const char* file;
  Way way;
  // How many sources the reader must find in the file; for the file ways it is also the count that
  // OpenFile must report.
  std::size_t sources;
};

constexpr Example kExamples[] = {
    {"edit.splx", Way::kSplicaProject, 2},   {"composition.vtp", Way::kVitrelProject, 2}, {"photos.qmcat", Way::kGlimraProject, 2},
    {"poster.rzd", Way::kRastelFile, 1},     {"cut.xml", Way::kFcpFile, 1},
};

std::string ExamplePath(const char* file) { return std::string(VEYRA_SOURCE_DIR) + "/examples/" + file; }

// Reads the file directly to learn the first source's ID, then reaches a source as a client would.
// The project ways open the project and look that ID up; the file ways take the source OpenFile
// hands over and leave the ID unused. Null means that a step gave nothing, and the caller asserts
// on it.
boost::shared_ptr<veyra::Source> FirstSource(const Example& example) {
  const std::string path = ExamplePath(example.file);
  const auto model = veyra::renderserver::ReadProjectFile(path).model;
  if (!model) return nullptr;
  // at() throws on a model without sources; the caller's count check is not fatal, so such a model
  // would get this far.
  const std::string firstID = model->sources.at(0).id.AsStdString();
  boost::shared_ptr<veyra::Server> server;
  switch (example.way) {
    case Way::kSplicaProject: server = ConnectServer<veyra::SplicaServer>(); break;
    case Way::kVitrelProject: server = ConnectServer<veyra::VitrelServer>(); break;
    case Way::kGlimraProject: server = ConnectServer<veyra::GlimraServer>(); break;
    case Way::kRastelFile:
    case Way::kFcpFile: {
      Probe<ConnectionStatus, boost::shared_ptr<veyra::FileServer>> linked;
      if (example.way == Way::kRastelFile)
        CreateServer<veyra::RastelServer>()->GetFileServer(linked.Callback());
      else
        veyra::SplicaServer::CreateFileServerLink(CreateServer<veyra::SplicaServer>(), linked.Callback());
      const auto fileServer = std::get<1>(linked.Wait());
      if (!fileServer) return nullptr;
      Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>, nuvcore::utility::UTF16String, std::int32_t,
            nuvcore::utility::UTF16String>
          opened;
      fileServer->OpenFile(opened.Callback(), FileOf(path));
      // EXPECT rather than ASSERT, because a fatal assertion cannot leave a function that returns
      // a value.
      EXPECT_EQ(std::get<3>(opened.Wait()), std::int32_t(example.sources));
      return std::get<1>(opened.Wait());
    }
  }
  // Both file ways have returned inside the switch, so server has been assigned whenever this line
  // dereferences it.
  auto [status, project] = OpenProject(*server, path);
  EXPECT_EQ(status, 0);
  return project ? FindSource(*project, firstID) : nullptr;
}

class ExamplesTest : public LinkTest {};

TEST_F(ExamplesTest, EveryExampleOpensAndRenders) {
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.file);
    // Reading the file here first makes an unreadable example stop with the reader's error rather
    // than with a bare null source. An ASSERT leaves the whole test, so the examples after a
    // failing one are not tried.
    const auto read = veyra::renderserver::ReadProjectFile(ExamplePath(example.file));
    ASSERT_TRUE(read.model) << read.error;
    EXPECT_EQ(read.model->sources.size(), example.sources);
    const auto source = FirstSource(example);
    ASSERT_TRUE(source);
    veyra::VideoRenderOptions options;
    options.SetBounds(160, 90);
    Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> acquired;
    source->GetVideoRenderer(acquired.Callback(), options);
    const auto renderer = std::get<1>(acquired.Wait());
    ASSERT_TRUE(renderer);
    Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> rendered;
    renderer->RenderVideo(rendered.Callback(), nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(1));
    const auto block = std::get<1>(rendered.Wait());
    ASSERT_TRUE(block);
    EXPECT_TRUE(xlane::CheckVideoBlock(block->GetData(), block->GetSize()));
  }
}

}  // namespace
