// Shared memory is accounted for, over whichever link VEYRA_LINK names: idle pooled
// blocks stay within one bound per render server process however many clips are open,
// and go when the host empties its frame cache; the cache counts the whole block each
// frame keeps; a small frame takes a small block; a render that cannot have a new block
// first takes back idle ones, and fails with the reason when even that is not enough.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessResources.h"
#include "TraceCapture.h"
#include "VeyraMedia/PreferencesExports.h"
#include "WaitLimit.h"
#include "linkwire/BlockPool.h"
#include "linkwire/IdleBlockBudget.h"
#include "source/VeyraSource.h"
#include "veyra/LinkClient.h"
#include "xlane/VideoBlockHeader.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

constexpr std::size_t kMiB = std::size_t(1) << 20;

bool InProcess() {
  const char* link = std::getenv("VEYRA_LINK");
  return link && std::string(link) == "inproc";
}

// The process that holds the render server's pools: this one, or the spawned server.
int ServerProcess() { return InProcess() ? 0 : veyra::LinkClient::ServerProcessID(); }

// The link's blocks mapped by this process and by the render server, each once.
std::size_t HeldBlockBytes() {
  const int server = ServerProcess();
  return server == 0 ? processresources::LinkBlockBytes({0}) : processresources::LinkBlockBytes({0, server});
}

std::size_t BlockBytesOf(std::uint32_t width, std::uint32_t height) {
  return xlane::BlockPool::BlockBytesFor(xlane::VideoBlockBytes(width * 4, height));
}

// One linked clip as a host holds it: the link source and the plug-in's source object,
// asking for frames at one size.
struct Clip {
  boost::shared_ptr<veyra::Source> link;
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> source;
  Hulm::RenderParameters record;
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
  std::int32_t renderStatus = 0;  // of the last RenderFailureReason

  static std::optional<Clip> Open(const std::filesystem::path& project, std::int32_t width, std::int32_t height) {
    Clip clip;
    clip.link = OpenLinkedSequence(project);
    if (!clip.link || Zyl::Failed(VeyraMedia::VeyraSource::CreateSource(clip.source, clip.link, 0))) return std::nullopt;
    if (!clip.Ask(width, height)) return std::nullopt;
    return clip;
  }
  // Frames from now on are asked at this size (adjusted by the source).
  bool Ask(std::int32_t width, std::int32_t height) {
    record = Hulm::RenderParameters{};
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = width;
    record.bottom = height;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    return Zyl::Succeeded(source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record));
  }
  Zyl::ResultCode Get(std::int64_t index, Frame& frame) {
    return source->GetFrame(nuvmediatypes::FrameToTime(index, source->GetFrameRate()), &record, prefs, false, frame);
  }
  // The reason the server gives for a render of the link source at the clip's size
  // (read in the render's callback); empty when the frame renders. The render's status
  // goes into renderStatus.
  std::string RenderFailureReason(std::int64_t index) {
    veyra::VideoRenderOptions options;
    options.SetBounds(record.right, record.bottom);
    boost::shared_ptr<veyra::VideoRenderer> renderer;
    if (VeyraMedia::CallForPointer([&](auto holder) { link->GetVideoRenderer(holder, options); }, renderer) != 0)
      return "no video renderer";
    std::string reason;
    const nuvmediatypes::RatioTime time(index, 24);
    // Written before the completion is finished, read after it: the wait orders them.
    std::int32_t* const statusOut = &renderStatus;
    VeyraMedia::CallAndWait(
        [&](VeyraMedia::CallCompletion<std::string> completion) {
          renderer->RenderVideo(
              [completion, statusOut](const nuvcore::utility::Guid&, const boost::shared_ptr<xlane::BinaryReference>&, std::int32_t status) {
                *statusOut = status;
                completion.Finish(true, status == 0 ? std::string() : veyra::LinkClient::CallFailureReason());
              },
              nuvcore::utility::Guid(std::string_view("5ca1ab1e-0000-4000-8000-000000000001")), time);
        },
        reason);
    return reason;
  }
  // Answers once the server has handled every message this clip's connection sent
  // before (block returns, idle releases): it takes a connection's messages in order.
  bool Settle() {
    bool linked = false;
    return VeyraMedia::CallForValue([&](auto holder) { link->DoesSourceContainLink(holder); }, linked) == 0;
  }
};

std::int64_t IndexOf(const Frame& frame) {
  const std::uint8_t* p = frame->GetPixels();
  return std::int64_t(p[0]) | (std::int64_t(p[1]) << 8) | (std::int64_t(p[2]) << 16);
}

class SharedMemoryBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& cache = Pixa::SharedVideoFrameCache::Instance();
    mBudget = cache.GetStats().budgetBytes;
    mEntries = cache.GetStats().maxEntries;
    // The bounds below hold whatever this machine's default budget is.
    cache.SetBudget(std::size_t(1) << 30);
    cache.SetMaxEntries(1024);
    cache.Clear();
  }
  void TearDown() override {
    auto& cache = Pixa::SharedVideoFrameCache::Instance();
    cache.Clear();
    cache.SetBudget(mBudget);
    cache.SetMaxEntries(mEntries);
    veyra::LinkClient::WaitForIdle();
  }

  std::size_t mBudget = 0;
  std::size_t mEntries = 0;
};

// 50 open clips each with a 1080p frame in the cache: when the cache lets the frames
// go their blocks turn idle, and the pools of all 50 connections together keep no more
// than the one idle bound; emptying the cache gives every idle block back.
TEST_F(SharedMemoryBoundsTest, FiftyOpen1080pClipsHoldNoMoreThanTheIdleBound) {
  constexpr int kClips = 50;
  const std::size_t idleBound = xlane::IdleBlockBudget::Limits{}.maxIdleBytes;
  const std::size_t block = BlockBytesOf(1920, 1080);
  ASSERT_GT(std::size_t(kClips) * block, 2 * idleBound) << "the clips' frames must be well over the bound";
  ProjectFile project("fifty-clips.splx", SequenceProject(1920, 1080));
  std::vector<Clip> clips;
  std::vector<nuvcore::utility::Guid> cached;
  for (int i = 0; i < kClips; ++i) {
    auto clip = Clip::Open(project.Path(), 1920, 1080);
    ASSERT_TRUE(clip) << "clip " << i;
    Frame frame;
    ASSERT_EQ(clip->Get(i, frame), Zyl::kResult_Success) << "clip " << i;
    ASSERT_EQ(IndexOf(frame), i);
    cached.push_back(frame->GetIdentifier());
    clips.push_back(std::move(*clip));
  }
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  EXPECT_EQ(cache.GetStats().entries, std::size_t(kClips));
  EXPECT_GE(HeldBlockBytes(), kClips * block) << "every cached frame keeps its block";

  // The host drops the frames one by one (no emptying): the blocks come back idle.
  for (const auto& id : cached) EXPECT_TRUE(cache.Remove(id));
  std::size_t held = 0;
  testwait::Until([&] { return (held = HeldBlockBytes()) <= idleBound; },
                  "the idle blocks of " + std::to_string(kClips) + " clips to fall within the " +
                      std::to_string(idleBound / kMiB) + " MiB idle bound");
  EXPECT_LE(held, idleBound) << held / kMiB << " MiB held by " << kClips << " open clips with nothing cached";
  EXPECT_GT(held, 0u) << "some idle blocks are kept for later frames";

  // The host empties its cache: the idle blocks go as well.
  cache.Clear();
  testwait::Until([&] { return (held = HeldBlockBytes()) == 0; }, "every idle block to be given back");
  EXPECT_EQ(held, 0u) << held / kMiB << " MiB still held after the cache was emptied";

  // The clips go on rendering afterwards.
  Frame frame;
  ASSERT_EQ(clips.back().Get(7, frame), Zyl::kResult_Success);
  EXPECT_EQ(IndexOf(frame), 7);
}

// The cache counts what each frame keeps: its whole block, the very mapping its pixels
// lie in, a whole number of pages; a thumbnail's block is a few pages, not 64 KiB.
TEST_F(SharedMemoryBoundsTest, TheCacheCountsTheBlockEachFrameKeeps) {
  const struct {
    const char* name;
    std::int32_t width, height;
  } cases[] = {
      {"a 64 x 36 thumbnail", 64, 36}, {"one pixel", 1, 1},      {"an odd size", 333, 77},
      {"1080p", 1920, 1080},           {"a 16 x 9 icon", 16, 9},
  };
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  std::vector<Frame> frames;
  std::vector<std::unique_ptr<ProjectFile>> projects;
  std::vector<Clip> clips;
  std::size_t total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    projects.push_back(std::make_unique<ProjectFile>("size-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".splx",
                                                     SequenceProject(c.width, c.height)));
    auto clip = Clip::Open(projects.back()->Path(), c.width, c.height);
    ASSERT_TRUE(clip);
    Frame frame;
    ASSERT_EQ(clip->Get(3, frame), Zyl::kResult_Success);
    ASSERT_EQ(frame->GetWidth(), c.width);
    const std::size_t expected = BlockBytesOf(std::uint32_t(c.width), std::uint32_t(c.height));
    const processresources::Mapping mapping = processresources::MappingAt(frame->GetPixels());
    EXPECT_EQ(mapping.path.rfind(processresources::kLinkBlockMapping, 0), 0u) << "pixels in " << mapping.path;
    EXPECT_EQ(mapping.end - mapping.start, expected) << "the frame's block";
    EXPECT_EQ(expected % std::size_t(::sysconf(_SC_PAGESIZE)), 0u);
    EXPECT_EQ(Pixa::SharedVideoFrameCache::FootprintOf(frame), expected);
    total += expected;
    EXPECT_EQ(cache.GetStats().bytes, total) << "the cache counts the block, not the " << frame->GetDataSize() << " pixel bytes";
    frames.push_back(frame);
    clips.push_back(std::move(*clip));
  }
  EXPECT_LE(BlockBytesOf(64, 36), std::size_t(16) << 10) << "a thumbnail takes a few pages";
  EXPECT_EQ(BlockBytesOf(1, 1), std::size_t(::sysconf(_SC_PAGESIZE)));
}

// The soft open-file limit of the process that makes the blocks lowered to none at all
// (no descriptor can be had, whatever is closed), and restored when this goes.
class DescriptorsExhausted {
 public:
  explicit DescriptorsExhausted(int pid) : mPid(pid) {
    if (::prlimit(mPid, RLIMIT_NOFILE, nullptr, &mSaved) != 0) return;
    rlimit lowered = mSaved;
    lowered.rlim_cur = 0;
    mSet = ::prlimit(mPid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
  }
  ~DescriptorsExhausted() {
    if (mSet) ::prlimit(mPid, RLIMIT_NOFILE, &mSaved, nullptr);
  }
  DescriptorsExhausted(const DescriptorsExhausted&) = delete;
  DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;
  bool Set() const { return mSet; }

 private:
  int mPid;
  rlimit mSaved{};
  bool mSet = false;
};

// A render that needs a new block while the server has no descriptor left: idle blocks
// too small for it, of another clip's connection, are given back, but a delivered block
// holds no descriptor, so that makes no room and the frame fails; an idle block larger
// than usual is taken rather than failing; with nothing idle the frame fails, the link's
// reason (and in process the server's trace line) naming the system call and the
// limit; either way it renders once the limit is lifted.
TEST_F(SharedMemoryBoundsTest, ARenderShortOfDescriptorsFirstTakesBackIdleBlocks) {
#ifdef VEYRA_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime checks the memory it reports on through a pipe, so it cannot run in a "
                  "render server left without a free descriptor";
#endif
  ProjectFile project("descriptors.splx", SequenceProject(320, 180));
  auto small = Clip::Open(project.Path(), 64, 36);
  auto large = Clip::Open(project.Path(), 320, 180);
  ASSERT_TRUE(small && large);
  auto& cache = Pixa::SharedVideoFrameCache::Instance();
  // Empties the cache and waits until the server has given back every idle block. The
  // link client's threads let go of what they delivered first (a block comes back when
  // its last holder lets go).
  const auto emptyCache = [&] {
    veyra::LinkClient::WaitForIdle();
    cache.Clear();
    ASSERT_TRUE(small->Settle() && large->Settle());
  };
  // Leaves `count` blocks of the clip's current size idle in its pool, nothing cached.
  const auto leaveIdle = [&](Clip& clip, std::int64_t first, int count) {
    for (int i = 0; i < count; ++i) {
      Frame frame;
      ASSERT_EQ(clip.Get(first + i, frame), Zyl::kResult_Success);
      ASSERT_TRUE(cache.Remove(frame->GetIdentifier()));
    }
    veyra::LinkClient::WaitForIdle();
    ASSERT_TRUE(clip.Settle());
  };
  testtrace::TraceCapture trace({{"VeyraRenderServer", 0}}, testtrace::TraceCapture::StandardError::Silence);
  {
    SCOPED_TRACE("idle blocks too small for the frame hold no descriptor to give back");
    emptyCache();
    leaveIdle(*small, 200, 3);
    {
      const DescriptorsExhausted exhausted(ServerProcess());
      ASSERT_TRUE(exhausted.Set()) << "the open-file limit could not be lowered";
      Frame frame;
      EXPECT_EQ(large->Get(210, frame), Zyl::kResult_Failure);
      EXPECT_FALSE(frame);
    }
    Frame frame;
    EXPECT_EQ(large->Get(210, frame), Zyl::kResult_Success);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IndexOf(frame), 210);
    EXPECT_EQ(frame->GetWidth(), 320);
  }
  {
    SCOPED_TRACE("an idle block larger than usual is taken");
    emptyCache();
    leaveIdle(*large, 300, 1);
    ASSERT_TRUE(large->Ask(64, 36));
    const DescriptorsExhausted exhausted(ServerProcess());
    ASSERT_TRUE(exhausted.Set());
    Frame frame;
    EXPECT_EQ(large->Get(310, frame), Zyl::kResult_Success);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IndexOf(frame), 310);
    EXPECT_EQ(frame->GetWidth(), 64);
    EXPECT_EQ(Pixa::SharedVideoFrameCache::FootprintOf(frame), BlockBytesOf(320, 180)) << "it keeps the larger block";
    ASSERT_TRUE(large->Ask(320, 180));
  }
  {
    SCOPED_TRACE("nothing idle: the frame fails with the reason, and renders once the limit is lifted");
    emptyCache();
    {
      const DescriptorsExhausted exhausted(ServerProcess());
      ASSERT_TRUE(exhausted.Set());
      Frame frame;
      EXPECT_EQ(large->Get(410, frame), Zyl::kResult_Failure);
      EXPECT_FALSE(frame);
      const std::string reason = large->RenderFailureReason(410);
      // A block that cannot be made for want of descriptors is a shortage, told apart
      // from other failures, so that the plug-in makes room in the frame cache first.
      EXPECT_EQ(large->renderStatus, veyra::kConnectionStatus_OutOfResources);
      EXPECT_NE(reason.find("memfd_create"), std::string::npos) << reason;
      EXPECT_NE(reason.find(std::strerror(EMFILE)), std::string::npos) << reason;
    }
    if (InProcess()) {
      const auto lines = trace.Lines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("memfd_create") != std::string::npos && line.find(std::strerror(EMFILE)) != std::string::npos;
      })) << "no server trace line names the descriptor limit";
    }
    Frame frame;
    EXPECT_EQ(large->Get(410, frame), Zyl::kResult_Success);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IndexOf(frame), 410);
  }
}

}  // namespace
}  // namespace framestest
