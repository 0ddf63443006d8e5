// The veyra producer driven through MLT's own API, as an editor built on MLT drives it:
// registration and metadata, nothing loaded before the first clip, the properties MLT
// reads (and the automatic profile made from them), frames at scrambled positions of
// several profile rates carrying the frame code of the position, the in point, sizes
// asked for, native formats, tones at MLT's sample positions (past 2^31 samples too),
// a source changed after creation, eight threads at once, failures logged and counted,
// shared imports and a project changed on disk.
#include <framework/mlt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MltSession.h"
#include "renderserver/ToneGenerator.h"

#if defined(__SANITIZE_ADDRESS__)
// MLT's factory leaks what its repository makes for link services (MLT 7.12), which
// LeakSanitizer would report at exit; nothing of the producer's. MLT is built without
// frame pointers, so finding its function in a leak's stack takes the full unwinder.
extern "C" const char* __lsan_default_suppressions() { return "leak:mlt_repository_init\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

using namespace mlttest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Mlt);

constexpr std::int64_t kTicks = 705'600'000;

// The clip frame that position P of a num/den profile shows, for a clip of `clipNum` /
// `clipDen` frames a second whose frame is a whole number of ticks.
std::int64_t ExpectedFrame(std::int64_t position, std::int64_t num, std::int64_t den, std::int64_t clipNum,
                           std::int64_t clipDen) {
  const std::int64_t ticksPerFrame = kTicks * clipDen / clipNum;
  return static_cast<std::int64_t>(__int128(position) * den * kTicks / (__int128(num) * ticksPerFrame));
}

bool MapsHold(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// Processes whose parent is this one.
int ChildProcesses() {
  int children = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid()) ++children;
  }
  return children;
}

int Threads() {
  return static_cast<int>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

class VeyraProducerTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::Instance().Clear(); }
};

TEST_F(VeyraProducerTest, TheModuleRegistersTheProducerAndItsDescription) {
  mlt_repository repository = mlt_factory_repository();
  ASSERT_NE(mlt_properties_get_data(mlt_repository_producers(repository), "veyra", nullptr), nullptr);
  mlt_properties metadata = mlt_repository_metadata(repository, mlt_service_producer_type, "veyra");
  ASSERT_NE(metadata, nullptr) << "no producer_veyra.yml in " << VEYRA_MLT_DATA_DIR;
  EXPECT_STREQ(mlt_properties_get(metadata, "identifier"), "veyra");
  EXPECT_STREQ(mlt_properties_get(metadata, "type"), "producer");

  // Every parameter described is one the producer has.
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec())));
  ASSERT_TRUE(producer);
  auto* parameters = static_cast<mlt_properties>(mlt_properties_get_data(metadata, "parameters", nullptr));
  ASSERT_NE(parameters, nullptr);
  ASSERT_GT(mlt_properties_count(parameters), 0);
  for (int i = 0; i < mlt_properties_count(parameters); ++i) {
    auto* parameter = static_cast<mlt_properties>(mlt_properties_get_data_at(parameters, i, nullptr));
    const char* name = mlt_properties_get(parameter, "identifier");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(mlt_properties_get(Properties(producer), name), nullptr) << name;
  }
}

TEST_F(VeyraProducerTest, LoadingTheModuleLoadsNoPluginAndStartsNoServer) {
  // The environment loaded every module of the folder, as an editor does at start.
  EXPECT_FALSE(MapsHold("libVeyraMedia.so"));
  EXPECT_EQ(ChildProcesses(), 0);
  EXPECT_EQ(Threads(), 1);  // no thread of the host side, the link or the server
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec())));
  ASSERT_TRUE(producer);
  EXPECT_TRUE(MapsHold("libVeyraMedia.so"));
}

struct PropertyCase {
  const char* name;
  SourceSpec spec;
  int profileNum, profileDen;
  int length;
  int frameRateNum, frameRateDen;
  int aspectNum, aspectDen;
  int progressive, topFieldFirst;
  int audioIndex;
};

const PropertyCase kPropertyCases[] = {
    {"24000/1001 for 1 s", Spec("\"24000/1001\"", "1"), 24000, 1001, 24, 24000, 1001, 1, 1, 1, 0, 1},
    {"24000/1001 in a 25 profile", Spec("\"24000/1001\"", "1"), 25, 1, 26, 24000, 1001, 1, 1, 1, 0, 1},
    {"13 for 8 s (no whole ticks)", Spec("13", "8"), 705600000, 54276923, 104, 705600000, 54276923, 1, 1, 1, 0, 1},
    {"upper field first, anamorphic", Spec("25", "2", 64, 36, "\"fieldType\": 1, \"pixelAspectRatio\": \"4/3\", "), 25,
     1, 50, 25, 1, 4, 3, 0, 1, 1},
    {"lower field first", Spec("\"30000/1001\"", "1", 64, 36, "\"fieldType\": 2, "), 30000, 1001, 30, 30000, 1001, 1, 1,
     0, 0, 1},
    {"silent", Spec("25", "1", 64, 36, "", "null"), 25, 1, 25, 25, 1, 1, 1, 1, 0, -1},
};

TEST_F(VeyraProducerTest, PropertiesAreThoseMltsOwnProducersSet) {
  for (const PropertyCase& row : kPropertyCases) {
    SCOPED_TRACE(row.name);
    const auto profile = MakeProfile(row.profileNum, row.profileDen);
    const std::string path = WriteFile("clip.splx", Project(row.spec));
    const Producer producer = OpenVeyra(profile, path);
    ASSERT_TRUE(producer) << Log::Instance().Text();
    mlt_properties p = Properties(producer);
    EXPECT_STREQ(mlt_properties_get(p, "resource"), path.c_str());
    EXPECT_STREQ(mlt_properties_get(p, "source"), kID);
    EXPECT_EQ(mlt_properties_get_int(p, "length"), row.length);
    EXPECT_EQ(mlt_properties_get_int(p, "out"), row.length - 1);
    EXPECT_EQ(mlt_properties_get_int(p, "seekable"), 1);
    EXPECT_EQ(mlt_properties_get_int(p, "width"), row.spec.width);
    EXPECT_EQ(mlt_properties_get_int(p, "height"), row.spec.height);
    EXPECT_DOUBLE_EQ(mlt_properties_get_double(p, "aspect_ratio"), double(row.aspectNum) / row.aspectDen);
    EXPECT_EQ(mlt_properties_get_int(p, "progressive"), row.progressive);
    EXPECT_EQ(mlt_properties_get_int(p, "top_field_first"), row.topFieldFirst);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.width"), row.spec.width);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.height"), row.spec.height);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.frame_rate_num"), row.frameRateNum);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.frame_rate_den"), row.frameRateDen);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.sample_aspect_num"), row.aspectNum);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.sample_aspect_den"), row.aspectDen);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.progressive"), row.progressive);
    EXPECT_EQ(mlt_properties_get_int(p, "meta.media.colorspace"), 601);
    EXPECT_STREQ(mlt_properties_get(p, "meta.media.0.stream.type"), "video");
    EXPECT_EQ(mlt_properties_get_int(p, "video_index"), 0);
    EXPECT_EQ(mlt_properties_get_int(p, "audio_index"), row.audioIndex);
    if (row.audioIndex >= 0) {
      EXPECT_STREQ(mlt_properties_get(p, "meta.media.1.stream.type"), "audio");
      EXPECT_EQ(mlt_properties_get_int(p, "meta.media.1.codec.sample_rate"), 48000);
      EXPECT_EQ(mlt_properties_get_int(p, "meta.media.1.codec.channels"), 2);
      EXPECT_EQ(mlt_properties_get_int(p, "meta.media.nb_streams"), 2);
    } else {
      EXPECT_EQ(mlt_properties_get(p, "meta.media.1.stream.type"), nullptr);
      EXPECT_EQ(mlt_properties_get_int(p, "meta.media.nb_streams"), 1);
    }
  }
}

TEST_F(VeyraProducerTest, TheAutomaticProfileIsTheClipsOwn) {
  Profile profile(mlt_profile_init(nullptr));  // MLT's default, PAL
  const Producer producer = OpenVeyra(
      profile,
      WriteFile("clip.splx", Project(Spec("\"30000/1001\"", "1", 320, 180, "\"pixelAspectRatio\": \"4/3\", "))));
  ASSERT_TRUE(producer);
  mlt_profile_from_producer(profile.get(), producer.get());
  EXPECT_EQ(profile->width, 320);
  EXPECT_EQ(profile->height, 180);
  EXPECT_EQ(profile->frame_rate_num, 30000);
  EXPECT_EQ(profile->frame_rate_den, 1001);
  EXPECT_EQ(profile->sample_aspect_num, 4);
  EXPECT_EQ(profile->sample_aspect_den, 3);
  EXPECT_EQ(profile->progressive, 1);
}

struct SeekCase {
  const char* name;
  std::string frameRate;
  std::int64_t clipNum, clipDen;
  int profileNum, profileDen;
};

TEST_F(VeyraProducerTest, ScrambledSeeksShowTheFrameOfEachPosition) {
  const SeekCase rows[] = {
      {"24000/1001 clip and profile", "\"24000/1001\"", 24000, 1001, 24000, 1001},
      {"24000/1001 clip, 25 profile", "\"24000/1001\"", 24000, 1001, 25, 1},
      {"25 clip, 30000/1001 profile", "25", 25, 1, 30000, 1001},
      {"13 clip and profile (no whole ticks)", "13", 0, 0, 705600000, 54276923},
  };
  for (const SeekCase& row : rows) {
    SCOPED_TRACE(row.name);
    const auto profile = MakeProfile(row.profileNum, row.profileDen);
    const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec(row.frameRate, "4"))));
    ASSERT_TRUE(producer);
    const int length = mlt_properties_get_int(Properties(producer), "length");
    std::vector<int> positions(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) positions[std::size_t(i)] = i;
    std::shuffle(positions.begin(), positions.end(), std::mt19937(7));
    positions.resize(std::min<std::size_t>(positions.size(), 40));
    positions.push_back(positions.front());  // a position again
    for (const int position : positions) {
      const Frame frame = FrameAt(producer, position);
      const Picture picture = PictureOf(frame.get());
      ASSERT_EQ(picture.error, 0) << position;
      ASSERT_EQ(picture.format, mlt_image_rgba);
      ASSERT_EQ(picture.width, 64);
      ASSERT_EQ(picture.height, 36);
      // The clip's own rate shows the position's frame, also where a frame is no whole
      // number of ticks.
      const std::int64_t expected =
          row.clipNum ? ExpectedFrame(position, row.profileNum, row.profileDen, row.clipNum, row.clipDen) : position;
      EXPECT_EQ(picture.Code(), expected) << "position " << position;
      EXPECT_EQ(mlt_properties_get_int(MLT_FRAME_PROPERTIES(frame.get()), "progressive"), 1);
    }
  }
}

TEST_F(VeyraProducerTest, TheInPointIsHonoured) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec("25", "4"))));
  ASSERT_TRUE(producer);
  mlt_producer_set_in_and_out(producer.get(), 30, 60);
  for (const int position : {0, 17, 3, 30}) {
    const Frame frame = FrameAt(producer, position);
    EXPECT_EQ(PictureOf(frame.get()).Code(), 30 + position) << position;
  }
  // A cut of a playlist plays from its own in point.
  const Producer whole = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec("25", "4"))));
  ASSERT_TRUE(whole);
  mlt_playlist playlist = mlt_playlist_new(profile.get());
  mlt_playlist_append_io(playlist, whole.get(), 50, 70);
  mlt_producer_seek(MLT_PLAYLIST_PRODUCER(playlist), 5);
  mlt_frame frame = nullptr;
  mlt_service_get_frame(MLT_PLAYLIST_SERVICE(playlist), &frame, 0);
  EXPECT_EQ(PictureOf(frame).Code(), 55);
  mlt_frame_close(frame);
  mlt_playlist_close(playlist);
}

TEST_F(VeyraProducerTest, TheSizeAskedForIsRenderedByThePlugin) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec("25", "1", 128, 72))));
  ASSERT_TRUE(producer);
  const struct {
    int askedWidth, askedHeight, width, height;
  } rows[] = {{32, 18, 32, 18}, {64, 64, 64, 36}, {256, 144, 128, 72}, {0, 0, 128, 72}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.askedWidth) + " x " + std::to_string(row.askedHeight));
    const Frame frame = FrameAt(producer, 9);
    // As MLT's scalers ask: the consumer's size on the frame.
    mlt_properties_set_int(MLT_FRAME_PROPERTIES(frame.get()), "rescale_width", row.askedWidth);
    mlt_properties_set_int(MLT_FRAME_PROPERTIES(frame.get()), "rescale_height", row.askedHeight);
    const Picture picture = PictureOf(frame.get(), mlt_image_rgba, 128, 72);
    ASSERT_EQ(picture.error, 0);
    EXPECT_EQ(picture.width, row.width);
    EXPECT_EQ(picture.height, row.height);
    EXPECT_EQ(picture.Code(), 9);
  }
}

TEST_F(VeyraProducerTest, NativeFormatsArriveAsTheSameRgbaPicture) {
  const auto profile = MakeProfile(25, 1);
  std::vector<std::uint8_t> reference;
  for (const char* formats : {"[\"BGRA\"]", "[\"ARGB\"]", "[\"BGRF\"]"}) {
    SCOPED_TRACE(formats);
    const std::string extra = std::string("\"pixelFormats\": ") + formats + ", ";
    const Producer producer = OpenVeyra(
        profile, WriteFile(std::string("clip") + formats[2] + ".splx", Project(Spec("25", "1", 64, 36, extra))));
    ASSERT_TRUE(producer);
    const Frame frame = FrameAt(producer, 12);
    const Picture picture = PictureOf(frame.get());
    ASSERT_EQ(picture.error, 0);
    EXPECT_EQ(picture.Code(), 12);
    EXPECT_EQ(picture.pixels[3], 255);  // alpha
    if (reference.empty())
      reference = picture.Bytes();
    else
      EXPECT_EQ(picture.Bytes(), reference);
  }
}

// MLT's deinterlacer gets the frames beside the one it shows straight from the producer,
// without the filters that convert images (MLT 7), and asks them for YUV 4:2:2: the
// frames must come in the format asked for, or the deinterlaced frame is read as RGBA
// though it holds YUV, and the scaler after it reads past its end (melt crashed).
TEST_F(VeyraProducerTest, AFrameGotWithoutMltsFiltersComesInTheFormatAskedFor) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("upper.splx", Project(Spec("25", "1", 64, 36, "\"fieldType\": 1, "))));
  ASSERT_TRUE(producer);
  for (const mlt_image_format format : {mlt_image_yuv422, mlt_image_rgb}) {
    SCOPED_TRACE(mlt_image_format_name(format));
    const Frame frame = FrameAt(producer, 7);
    const Picture picture = PictureOf(frame.get(), format, 64, 36);
    ASSERT_EQ(picture.error, 0);
    EXPECT_EQ(picture.format, format);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 36);
  }
}

void ExpectTones(const Sound& sound, std::int64_t firstSample, std::int64_t clipSamples) {
  for (int i = 0; i < sound.samples; ++i) {
    const std::int64_t index = firstSample + i;
    for (int c = 0; c < 2; ++c) {
      const float expected =
          index < clipSamples ? veyra::renderserver::ToneSample(c == 0 ? 440 : 660, 0.25, index, 48000) : 0.0f;
      ASSERT_NEAR(sound.data[std::size_t(i) * 2 + std::size_t(c)], expected, 1e-6)
          << "sample " << index << " channel " << c;
    }
  }
}

TEST_F(VeyraProducerTest, TonesStartAtMltsSamplePositions) {
  // 30000/1001 frames a second at 48 kHz: 1601 or 1602 samples a frame.
  const auto profile = MakeProfile(30000, 1001);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec("\"30000/1001\"", "2"))));
  ASSERT_TRUE(producer);
  const std::int64_t clipSamples = 96000;
  ASSERT_EQ(mlt_properties_get_int(Properties(producer), "length"), 60);
  // Position 59 lasts past the sound's end: silence from sample 96000.
  for (const int position : {37, 0, 5, 59, 1, 58}) {
    SCOPED_TRACE("position " + std::to_string(position));
    const Frame frame = FrameAt(producer, position);
    const Sound sound = SoundOf(frame.get());
    ASSERT_EQ(sound.error, 0);
    ASSERT_EQ(sound.format, mlt_audio_f32le);
    ASSERT_EQ(sound.frequency, 48000);
    ASSERT_EQ(sound.channels, 2);
    const auto first = [](std::int64_t p) { return (2 * p * 1001 * 48000 + 30000) / 60000; };
    ASSERT_EQ(sound.samples, first(position + 1) - first(position));
    ExpectTones(sound, first(position), clipSamples);  // silence past the end
  }
}

TEST_F(VeyraProducerTest, SoundPast2To31SamplesIsWhereItBelongs) {
  // 12 h 30 min at 48 kHz: 2,160,000,000 samples.
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("long.splx", Project(Spec("25", "45000"))));
  ASSERT_TRUE(producer);
  ASSERT_EQ(mlt_properties_get_int(Properties(producer), "length"), 1125000);
  for (const int position : {1124999, 1118482, 1118481}) {
    SCOPED_TRACE("position " + std::to_string(position));
    const Frame frame = FrameAt(producer, position);
    EXPECT_EQ(PictureOf(frame.get()).Code(), position);
    const Sound sound = SoundOf(frame.get());
    ASSERT_EQ(sound.error, 0);
    ASSERT_EQ(sound.samples, 1920);
    ExpectTones(sound, std::int64_t(position) * 1920, 2160000000LL);
  }
}

TEST_F(VeyraProducerTest, ASourceSetAfterCreationOpensThatItem) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer =
      OpenVeyra(profile, WriteFile("two.splx", Project(Spec("25", "1"), Spec("25", "3", 32, 18))));
  ASSERT_TRUE(producer);
  mlt_properties p = Properties(producer);
  ASSERT_EQ(mlt_properties_get_int(p, "length"), 25);
  mlt_properties_set(p, "source", "Second");
  EXPECT_EQ(mlt_properties_get_int(p, "length"), 75);
  EXPECT_EQ(mlt_properties_get_int(p, "out"), 74);
  EXPECT_EQ(mlt_properties_get_int(p, "width"), 32);
  const Frame frame = FrameAt(producer, 70);
  const Picture picture = PictureOf(frame.get());
  ASSERT_EQ(picture.error, 0);
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.Code(), 70);
  // By identifier, back to the first.
  mlt_properties_set(p, "source", kID);
  EXPECT_EQ(mlt_properties_get_int(p, "length"), 25);
  EXPECT_EQ(mlt_properties_get_int(p, "width"), 64);
  EXPECT_EQ(mlt_properties_get_int(p, "failures"), 0);
}

TEST_F(VeyraProducerTest, AnOutPointSetByTheUserStaysWhenTheSourceChanges) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer =
      OpenVeyra(profile, WriteFile("two.splx", Project(Spec("25", "2"), Spec("25", "3", 32, 18))));
  ASSERT_TRUE(producer);
  mlt_properties p = Properties(producer);
  mlt_properties_set_int(p, "out", 20);
  mlt_properties_set(p, "source", "Second");
  EXPECT_EQ(mlt_properties_get_int(p, "length"), 75);
  EXPECT_EQ(mlt_properties_get_int(p, "out"), 20);
}

TEST_F(VeyraProducerTest, AnUnknownSourceFailsEveryFrameWithTheReason) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec())));
  ASSERT_TRUE(producer);
  mlt_properties p = Properties(producer);
  mlt_properties_set(p, "source", "Nothing");
  EXPECT_EQ(mlt_properties_get_int(p, "failures"), 1);
  EXPECT_NE(Log::Instance().Text().find("error 0xa00703e9: "), std::string::npos) << Log::Instance().Text();
  const Frame frame = FrameAt(producer, 0);
  PictureOf(frame.get());
  // MLT shows its test card for a frame the producer could not give.
  EXPECT_EQ(mlt_properties_get_int(MLT_FRAME_PROPERTIES(frame.get()), "test_image"), 1);
  EXPECT_EQ(mlt_properties_get_int(p, "failures"), 2);
  EXPECT_NE(std::string(mlt_properties_get(p, "last_error")).find("error 0xa00703e9: "), std::string::npos);
}

TEST_F(VeyraProducerTest, EightThreadsGetPicturesAtOnce) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(profile, WriteFile("clip.splx", Project(Spec("25", "4"))));
  ASSERT_TRUE(producer);
  // Frames made in order by one thread, their pictures asked for by eight, out of order
  // and some positions twice, as MLT's parallel render threads ask.
  std::vector<int> positions;
  for (int i = 0; i < 64; ++i) positions.push_back(i % 48);
  std::shuffle(positions.begin(), positions.end(), std::mt19937(3));
  std::vector<Frame> frames;
  for (const int position : positions) frames.push_back(FrameAt(producer, position));
  std::vector<std::int64_t> codes(frames.size(), -1);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < frames.size(); i += 8) {
          const Picture picture = PictureOf(frames[i].get());
          if (picture.error == 0 && picture.width == 64) codes[i] = picture.Code();
        }
      });
  }
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(codes[i], positions[i]) << i;
  EXPECT_EQ(mlt_properties_get_int(Properties(producer), "failures"), 0);
}

TEST_F(VeyraProducerTest, AFrameTheServerCannotRenderIsMarkedCountedAndLogged) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(
      profile, WriteFile("faulty.splx", Project(Spec("25", "1"), std::nullopt, R"({"RenderVideo": {"status": -1}})")));
  ASSERT_TRUE(producer);
  const Frame frame = FrameAt(producer, 3);
  PictureOf(frame.get());
  mlt_properties frameProperties = MLT_FRAME_PROPERTIES(frame.get());
  EXPECT_EQ(mlt_properties_get_int(frameProperties, "test_image"), 1);
  const char* error = mlt_properties_get(frameProperties, "veyra.error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error).rfind("error 0x", 0), 0u) << error;
  EXPECT_NE(std::string(error).find("Frame 3 of \"Clip\" could not be rendered."), std::string::npos) << error;
  EXPECT_EQ(mlt_properties_get_int(Properties(producer), "failures"), 1);
  EXPECT_NE(Log::Instance().Text().find(error), std::string::npos) << Log::Instance().Text();
}

TEST_F(VeyraProducerTest, SoundTheServerCannotRenderIsSilenceCountedAndLogged) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer = OpenVeyra(
      profile, WriteFile("faulty.splx", Project(Spec("25", "1"), std::nullopt, R"({"RenderAudio": {"status": -1}})")));
  ASSERT_TRUE(producer);
  const Frame frame = FrameAt(producer, 4);
  const Sound sound = SoundOf(frame.get());
  ASSERT_EQ(sound.error, 0);
  ASSERT_EQ(sound.samples, 1920);
  for (int i = 0; i < sound.samples * 2; ++i) ASSERT_EQ(sound.data[i], 0.0f) << i;
  EXPECT_EQ(mlt_properties_get_int(Properties(producer), "failures"), 1);
  EXPECT_NE(Log::Instance().Text().find("could not be rendered from sample 7680."), std::string::npos)
      << Log::Instance().Text();
}

// What the render server warns about as it reads the project (a member it does not know;
// in Final Cut Pro XML a clip item it leaves out) is in MLT's log when the clip is
// imported, as veyra-host and veyrasrc show it: the clip plays as the server read it.
TEST_F(VeyraProducerTest, TheServersWarningsAboutTheProjectAreLogged) {
  const auto profile = MakeProfile(25, 1);
  const Producer producer =
      OpenVeyra(profile, WriteFile("misspelt.splx", Project(Spec("25", "1", 64, 36, "\"framerate\": 60, "))));
  ASSERT_TRUE(producer);
  const std::string log = Log::Instance().Text();
  EXPECT_NE(log.find("sources[0].framerate: unknown member; did you mean frameRate?"), std::string::npos) << log;
  EXPECT_EQ(mlt_properties_get_int(Properties(producer), "failures"), 0) << "a warning is no failure";
}

TEST_F(VeyraProducerTest, AProjectThatCannotBeOpenedGivesNoProducerAndItsReason) {
  const auto profile = MakeProfile(25, 1);
  const struct {
    std::string resource;
    std::string reason;
  } rows[] = {
      {(ProcessFolder() / "missing.splx").string(), "error 0xa00f0003: There is no project file at"},
      {WriteFile("notes.txt", "hello\n"), "error 0xa00f0001: "},
      {WriteFile("clip.splx", Project(Spec())) + "?", "error 0xa00f0003: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.resource);
    Log::Instance().Clear();
    EXPECT_FALSE(OpenVeyra(profile, row.resource));
    EXPECT_NE(Log::Instance().Text().find(row.reason), std::string::npos) << Log::Instance().Text();
  }
  Log::Instance().Clear();
  EXPECT_FALSE(Producer(mlt_factory_producer(profile.get(), "veyra", nullptr)));
  EXPECT_NE(Log::Instance().Text().find("No project file"), std::string::npos) << Log::Instance().Text();
}

TEST_F(VeyraProducerTest, EqualImportsAreShared) {
  // Every opening after the first fails: a producer that opens without failing shares
  // the first import.
  const std::string path =
      WriteFile("shared.splx", Project(Spec(), std::nullopt, R"({"GetSource": {"status": -1, "skip": 1}})"));
  const auto profile = MakeProfile(25, 1);
  const Producer first = OpenVeyra(profile, path);
  ASSERT_TRUE(first) << Log::Instance().Text();
  const std::filesystem::path folder = ProcessFolder();
  std::filesystem::create_directory_symlink(folder, folder / "link");
  for (const std::string& typed :
       {path, (folder / "." / "shared.splx").string(), (folder / "link" / ".." / "shared.splx").string(),
        (folder / "link" / "shared.splx").string()}) {
    SCOPED_TRACE(typed);
    EXPECT_TRUE(OpenVeyra(profile, typed)) << Log::Instance().Text();
  }
  // Another item is another import.
  const Producer other = OpenVeyra(profile, path);
  ASSERT_TRUE(other);
  mlt_properties_set(Properties(other), "source", "Clip");
  EXPECT_EQ(mlt_properties_get_int(Properties(other), "failures"), 1);
}

TEST_F(VeyraProducerTest, AClipClosedAndOpenedAgainIsStillShared) {
  // melt's automatic profile: the producer is made, closed, and made again.
  const std::string path =
      WriteFile("again.splx", Project(Spec(), std::nullopt, R"({"GetSource": {"status": -1, "skip": 1}})"));
  const auto profile = MakeProfile(25, 1);
  ASSERT_TRUE(OpenVeyra(profile, path));
  EXPECT_TRUE(OpenVeyra(profile, path)) << Log::Instance().Text();
}

// Frames until `length` is the producer's length, or the deadline.
bool WaitForLength(const Producer& producer, int length) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    FrameAt(producer, 0);
    if (mlt_properties_get_int(Properties(producer), "length") == length) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(VeyraProducerTest, AProjectChangedOnDiskRefreshesTheClip) {
  const auto profile = MakeProfile(25, 1);
  const std::string path = WriteFile("changing.splx", Project(Spec("25", "2")));
  const Producer producer = OpenVeyra(profile, path);
  ASSERT_TRUE(producer);
  const Frame before = FrameAt(producer, 10);
  ASSERT_EQ(PictureOf(before.get()).width, 64);

  WriteFile("changing.splx", Project(Spec("25", "3", 32, 18)));
  ASSERT_TRUE(WaitForLength(producer, 75))
      << "the length stayed " << mlt_properties_get_int(Properties(producer), "length");
  mlt_properties p = Properties(producer);
  EXPECT_EQ(mlt_properties_get_int(p, "out"), 74);
  EXPECT_EQ(mlt_properties_get_int(p, "width"), 32);
  // The picture kept for frame 10 shows the old clip: it is not given again.
  const Frame after = FrameAt(producer, 10);
  const Picture picture = PictureOf(after.get());
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.Code(), 10);
  // A producer made now opens the clip as it is.
  const Producer fresh = OpenVeyra(profile, path);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(mlt_properties_get_int(Properties(fresh), "length"), 75);
}

}  // namespace
