// Media that cannot be used: the clip shows as offline with the file and the reason,
// one trace line says so once, and the rest of the edit renders.
#include <fstream>

#include "MediaFixture.h"
#include "TraceCapture.h"

namespace mediatest {
namespace {

std::string GoodFile() {
  SampleVideo video;
  video.frames = 20;
  return SampleFile("good.mkv", video);
}

// A file of `bytes` that is a copy of the first `keep` of `source`'s bytes.
std::string Truncated(const std::string& name, const std::string& source, double keep) {
  return MediaFolder::Get().File(name, [&](const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary) << bytes.substr(0, std::size_t(double(bytes.size()) * keep));
  });
}

struct OfflineCase {
  const char* name;
  std::string (*file)();
  const char* reason;  // a part of the reason ("" when the file's bytes decide which)
};

std::ostream& operator<<(std::ostream& out, const OfflineCase& c) { return out << c.name; }

class OfflineMediaTest : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(OfflineMediaTest, TheClipIsOfflineTracedOnceAndTheRestRenders) {
  const std::string bad = GetParam().file();
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(GoodFile(), 0, 10, RatioTime(0), RatioTime(25), 1),
                                                    Clip(bad, 10, 20, RatioTime(0), RatioTime(25), 2)}});
  testtrace::TraceCapture trace({{"VeyraRenderServer", 0}}, testtrace::TraceCapture::StandardError::Silence);
  MediaReader reader;
  Frame frame(64, 36);
  for (std::int64_t n = 0; n < 20; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    if (n < 10) {
      ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << outcome.reason;
      EXPECT_EQ(frame.Index(), n);
      continue;
    }
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Offline);
    EXPECT_EQ(outcome.clipID, 2u);
    EXPECT_EQ(outcome.file, bad);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_NE(outcome.reason.find(GetParam().reason), std::string::npos) << outcome.reason;
  }
  // And back to the good clip after the bad one.
  ASSERT_EQ(reader.RenderPicture(edit, 3, frame.Target()).shown, PictureOutcome::Shown::Media);
  EXPECT_EQ(frame.Index(), 3);
  std::size_t lines = 0;
  for (const std::string& line : trace.Lines())
    if (line.find("media offline") != std::string::npos && line.find(bad) != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u) << "one trace line for the file and its reason";
}

std::string Missing() { return MediaFolder::Get().PathOf("no-such-file.mov"); }

std::string NotMedia() {
  return MediaFolder::Get().File("not-media.mov", [](const std::string& path) { std::ofstream(path) << "just some text, not a movie\n"; });
}

std::string SoundOnly() {
  SampleSound sound;
  return SoundFile("sound-only.wav", sound);
}

std::string AFolder() {
  return MediaFolder::Get().File("a-folder.mov", [](const std::string& path) { std::filesystem::create_directories(path); });
}

std::string HeaderOnly() { return Truncated("header-only.mkv", GoodFile(), 0.02); }

INSTANTIATE_TEST_SUITE_P(Kinds, OfflineMediaTest,
                         ::testing::Values(OfflineCase{"Missing", &Missing, "does not exist"},
                                           OfflineCase{"NotMedia", &NotMedia, "not a media file"},
                                           OfflineCase{"NoVideo", &SoundOnly, "has no video stream"},
                                           OfflineCase{"Folder", &AFolder, "not a regular file"},
                                           OfflineCase{"HeaderOnly", &HeaderOnly, ""}),
                         [](const ::testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

// A file cut short: the frames it still holds show, none as another frame, and those
// whose pictures were cut off are offline.
TEST(TruncatedMediaTest, FramesBeforeTheCutShowAndThoseAfterAreOffline) {
  SampleVideo video;
  video.codec = SampleVideo::Codec::Mpeg4;
  video.frames = 60;
  const std::string whole = SampleFile("whole.mkv", video);
  const std::string cut = Truncated("cut.mkv", whole, 0.5);
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(cut, 0, 60, RatioTime(0), RatioTime(25))}});
  MediaReader reader;
  Frame frame(64, 36);
  std::int64_t firstOffline = -1, shown = 0;
  for (std::int64_t n = 0; n < 60; ++n) {
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    if (outcome.shown == PictureOutcome::Shown::Media) {
      ASSERT_EQ(frame.Index(), n) << "frame " << n;
      ++shown;
      continue;
    }
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Offline) << "frame " << n;
    EXPECT_NE(outcome.reason.find("past the end"), std::string::npos) << outcome.reason;
    if (firstOffline < 0) firstOffline = n;
  }
  EXPECT_GT(firstOffline, 10);
  EXPECT_LE(shown, firstOffline + 3) << "past the cut, at most the pictures decoded ahead of it show";
  // Random access into the part that is there still works after reaching the cut.
  ASSERT_EQ(reader.RenderPicture(edit, 5, frame.Target()).shown, PictureOutcome::Shown::Media);
  EXPECT_EQ(frame.Index(), 5);
}

// A clip without a file (a nested sequence) is offline too.
TEST(OfflineClipTest, AClipWithoutAFileIsOffline) {
  MediaReader reader;
  Frame frame(64, 36);
  const PictureOutcome outcome = reader.RenderPicture(VideoEdit(RatioTime(25), {{Clip("", 0, 10, RatioTime(0), RatioTime(25), 4)}}), 2, frame.Target());
  EXPECT_EQ(outcome.shown, PictureOutcome::Shown::Offline);
  EXPECT_EQ(outcome.clipID, 4u);
  EXPECT_NE(outcome.reason.find("no media file"), std::string::npos) << outcome.reason;
}

// A file that was missing and then appears is read: a failure is remembered only while
// the file stays as it was.
TEST(OfflineClipTest, AFileThatAppearsLaterIsRead) {
  const std::string path = MediaFolder::Get().PathOf("late.mkv");
  std::filesystem::remove(path);
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(path, 0, 10, RatioTime(0), RatioTime(25))}});
  MediaReader reader;
  Frame frame(64, 36);
  EXPECT_EQ(reader.RenderPicture(edit, 2, frame.Target()).shown, PictureOutcome::Shown::Offline);
  std::filesystem::copy_file(GoodFile(), path);
  EXPECT_EQ(reader.RenderPicture(edit, 2, frame.Target()).shown, PictureOutcome::Shown::Media);
  EXPECT_EQ(frame.Index(), 2);
}

}  // namespace
}  // namespace mediatest
