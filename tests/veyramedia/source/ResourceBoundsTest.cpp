// Threads are bounded per process, not per clip: 200 clips of one project, each linked
// as a host links it (its own server object, connection, project and source) and each
// asked for a frame, leave the process with no more threads than the link client's
// pool, the render server's reader or workers and the host's UI thread can have; over
// the socket link the server process, too, keeps its bound (docs/link-protocol.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessResources.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"
#include "veyra/LinkClient.h"

namespace framestest {
namespace {

constexpr int kClips = 200;
// The link client's callback pool (at most 64 threads and its timer) and the host's UI
// thread, and then either the in-process render server (at most 8 workers and its
// timer) or the two reader threads of the socket to the server process.
constexpr std::size_t kInProcessThreadBound = 64 + 1 + 1 + 8 + 1;
constexpr std::size_t kSocketThreadBound = 64 + 1 + 1 + 2;
// The server process: its main thread, one thread per client process, at most 8 workers
// and their timer, and the thread that sends what clients' sockets did not take at once.
constexpr std::size_t kServerThreadBound = 1 + 1 + 8 + 1 + 1;

bool OverTheSocketLink() {
  const char* link = std::getenv("VEYRA_LINK");
  return !link || std::string(link) != "inproc";
}

TEST(ThreadBound, TwoHundredClipsOfOneProjectDoNotMultiplyThreads) {
  const std::size_t bound = OverTheSocketLink() ? kSocketThreadBound : kInProcessThreadBound;
  const std::size_t before = processresources::Threads();
  ProjectFile project("thread-bound.splx", SequenceProject(64, 36));
  std::vector<Zyl::InterfaceRef<VeyraMedia::VeyraSource>> sources;
  std::vector<boost::shared_ptr<veyra::Source>> links;
  const Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
  int rendered = 0;
  for (int clip = 0; clip < kClips; ++clip) {
    links.push_back(OpenLinkedSequence(project.Path()));
    if (!links.back()) continue;
    Zyl::InterfaceRef<VeyraMedia::VeyraSource> source;
    if (Zyl::Failed(VeyraMedia::VeyraSource::CreateSource(source, links.back(), 0))) continue;
    Hulm::RenderParameters record;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record);
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    const auto time = nuvmediatypes::FrameToTime(clip, source->GetFrameRate());
    if (Zyl::Succeeded(source->GetFrame(time, &record, prefs, false, frame)) && frame) ++rendered;
    sources.push_back(source);
  }
  EXPECT_EQ(rendered, kClips);
  const std::size_t after = processresources::Threads();
  EXPECT_LE(after, before + bound) << "threads before " << before << ", after " << kClips << " clips " << after;
  if (OverTheSocketLink()) {
    const int server = veyra::LinkClient::ServerProcessID();
    ASSERT_GT(server, 0) << "no server process serves the clips";
    const std::size_t serving = processresources::ThreadsOf(server);
    EXPECT_GT(serving, 0u) << "the server process's threads cannot be read";
    EXPECT_LE(serving, kServerThreadBound) << "the server process runs " << serving << " threads for " << kClips << " clips";
  }
  sources.clear();
  links.clear();
  Pixa::SharedVideoFrameCache::Instance().Clear();
  veyra::LinkClient::WaitForIdle();
}

}  // namespace
}  // namespace framestest
