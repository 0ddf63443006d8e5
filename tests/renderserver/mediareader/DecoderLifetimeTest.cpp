// Decoders are lent to one thread at a time, kept while they are used, closed when idle,
// and never more than the reader's limit; threads reading at once all get their frames.
#include <atomic>
#include <thread>

#include "MediaFixture.h"
#include "WaitLimit.h"

namespace mediatest {
namespace {

std::string FileNumber(int number) {
  SampleVideo video;
  video.frames = 30;
  return SampleFile("file-" + std::to_string(number) + ".mkv", video);
}

TEST(DecoderLifetimeTest, AnIdleDecoderIsClosed) {
  MediaReader reader({.idleClose = std::chrono::milliseconds(50)});
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(FileNumber(0), 0, 30, RatioTime(0), RatioTime(25))}});
  Frame frame(64, 36);
  ASSERT_EQ(reader.RenderPicture(edit, 3, frame.Target()).shown, PictureOutcome::Shown::Media);
  EXPECT_EQ(reader.Count().openVideoDecoders, 1u);
  testwait::Until([&] { return reader.Count().openVideoDecoders == 0; }, "the idle decoder to close");
  // Used again, it opens again and shows the right frame.
  ASSERT_EQ(reader.RenderPicture(edit, 4, frame.Target()).shown, PictureOutcome::Shown::Media);
  EXPECT_EQ(frame.Index(), 4);
}

// An edit of more files than the limit opens at most the limit, closing the one idle longest.
TEST(DecoderLifetimeTest, OpenDecodersStayWithinTheLimit) {
  MediaReader reader({.maxOpenDecoders = 3});
  std::vector<EditClip> clips;
  for (int i = 0; i < 8; ++i) clips.push_back(Clip(FileNumber(i), i * 10, i * 10 + 10, RatioTime(0), RatioTime(25), std::uint32_t(i + 1)));
  const MediaEdit edit = VideoEdit(RatioTime(25), {clips});
  Frame frame(64, 36);
  for (std::int64_t n = 0; n < 80; ++n) {
    ASSERT_EQ(reader.RenderPicture(edit, n, frame.Target()).shown, PictureOutcome::Shown::Media) << "frame " << n;
    ASSERT_EQ(frame.Index(), n % 10) << "frame " << n;
    ASSERT_LE(reader.Count().openVideoDecoders, 3u);
  }
}

// Threads reading the same file and others at once, each in order from its own start:
// every frame is right, and no file has more decoders than threads read it.
TEST(DecoderLifetimeTest, ThreadsReadingAtOnceEachGetTheirFrames) {
  MediaReader reader;
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(FileNumber(0), 0, 30, RatioTime(0), RatioTime(25), 1),
                                                    Clip(FileNumber(1), 30, 60, RatioTime(0), RatioTime(25), 2)}});
  constexpr int kThreads = 4;
  std::atomic<int> wrong{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Frame frame(64, 36);
        for (int round = 0; round < 3; ++round)
          for (std::int64_t i = 0; i < 60; ++i) {
            const std::int64_t n = (i + t * 13) % 60;
            const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
            if (outcome.shown != PictureOutcome::Shown::Media || frame.Index() != n % 30) ++wrong;
          }
      });
    }
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(reader.Count().openVideoDecoders, std::size_t(2 * kThreads));
}

// A reader shared by renderers lives while one holds it; the next one is new.
TEST(DecoderLifetimeTest, TheSharedReaderGoesWithItsLastHolder) {
  std::weak_ptr<MediaReader> first;
  {
    const std::shared_ptr<MediaReader> a = MediaReader::Shared(), b = MediaReader::Shared();
    EXPECT_EQ(a, b);
    first = a;
  }
  EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace mediatest
