// The host tool's WAV writer: where a RIFF WAV file ends and RF64 begins, and the RF64
// file it writes past that point (its speakers kept in the extensible format chunk).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostError.h"
#include "HostRun.h"
#include "OutputFiles.h"
#include "WavWriter.h"

namespace {

using veyrahost::WavWriter;

TEST(WavWriter, SoundPastTheThirtyTwoBitSizesOfRiffNeedsRF64) {
  // Integer division rounds down, so this is the largest count of 4-byte mono frames whose bytes
  // stay within the limit; one frame more must tip the answer to RF64.
  const std::int64_t lastMonoFrame = std::int64_t(WavWriter::kMaxRiffDataBytes / sizeof(float));
  // Bytes are frames * channels * 4. 2^30 mono frames make 2^32 bytes, one more than a 32-bit size
  // can hold. 2^62 frames of 32 channels make 2^69, which wraps to 0 in 64 bits and would then
  // pass for an empty file.
  const struct {
    const char* name;
    std::int64_t frames;
    std::uint32_t channels;
    bool rf64;
  } cases[] = {
      {"nothing", 0, 2, false},
      {"ten seconds of stereo", 480000, 2, false},
      {"mono to the last frame that fits", lastMonoFrame, 1, false},
      {"mono one frame past it", lastMonoFrame + 1, 1, true},
      {"2^31 frames of stereo (16 GiB)", std::int64_t(1) << 31, 2, true},
      {"2^30 frames of mono (exactly 4 GiB)", std::int64_t(1) << 30, 1, true},
      {"a day of 32 channels at 192 kHz", std::int64_t(86400) * 192000, 32, true},
      {"frames whose bytes pass 2^64", std::int64_t(1) << 62, 32, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WavWriter::NeedsRF64(c.frames, c.channels), c.rf64);
  }
  EXPECT_EQ(WavWriter::DataBytes(std::int64_t(1) << 62, 32), ~std::uint64_t(0)) << "saturated, not wrapped";
}

// The channel mask of an extensible format chunk, read from the file's bytes (libsndfile
// reads no channel map back from RF64); -1 when there is none.
long ChannelMask(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts after the 12 bytes of file header (form id, size, "WAVE"). Each chunk then has a 4-byte
  // id and a 4-byte size, and the loop condition makes sure that both can be read.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    // A plain format chunk has 16 or 18 bytes and no mask; the extensible one has 40.
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 40) {
      std::uint32_t mask = 0;
      // The mask lies 20 bytes into the chunk body: 16 bytes of basic format, 2 of extension size
      // and 2 of valid bits come before it.
      std::memcpy(&mask, bytes.data() + at + 8 + 20, 4);
      return long(mask);
    }
    // The search ends at the sound: in RF64 the 32-bit size of this chunk is only a filler and
    // cannot be used to step over it.
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) break;
    // Chunks are padded to an even length that the size leaves out: a body of 5 bytes moves the
    // position by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return -1;
}

TEST(WavWriter, PastFourGibibytesTheFileIsRF64WithItsSpeakersAndSamples) {
  const hostrun::TestFolder folder;
  // Only the declared length differs between the cases. 2^30 frames * 6 channels * 4 bytes are 24
  // GiB, which calls for RF64 without writing that much. The mask 0x3F has six bits set, one for
  // each channel.
  const struct {
    const char* name;
    nuvmediatypes::AudioChannelLayout layout;
    std::int64_t declared;
    int container;
    long mask;
  } cases[] = {
      {"5.1, small", nuvmediatypes::MakeChannelLayout({100, 101, 102, 103, 104, 105}), 1000, SF_FORMAT_WAVEX, 0x3F},
      {"5.1, 24 GiB", nuvmediatypes::MakeChannelLayout({100, 101, 102, 103, 104, 105}), std::int64_t(1) << 30,
       SF_FORMAT_RF64, 0x3F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder / "sound.wav";
    std::vector<float> samples(1000 * 6);
    // The pattern repeats after 977 samples, which is no multiple of the 6 channels, so swapped
    // channels or shifted frames show up in the comparison.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 977) / 1000.0f;
    {
      // Declared as long as the case says; only 1000 frames are written.
      WavWriter writer(path.string(), 48000, 6, c.layout, c.declared);
      EXPECT_EQ(writer.IsRF64(), c.container == SF_FORMAT_RF64);
      writer.Write(samples.data(), 1000);
      // The file has to be completed before it is read back below.
      writer.Close();
    }
    const outputfiles::Sound wav = outputfiles::ReadWav(path);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.format, c.container | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.rate, 48000);
    // The header must give the frames really written, not the length declared to the constructor.
    ASSERT_EQ(wav.frames, 1000);
    EXPECT_EQ(wav.samples, samples);
    EXPECT_EQ(ChannelMask(path), c.mask);
    // Both cases use the same path; removing the file keeps the second from reading what the first
    // left.
    std::filesystem::remove(path);
  }
}

// Files in the folder, by name.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sound goes to a hidden temporary file of the same folder; the name is given only
// by Close, so an unfinished file is never found under it, and an older file of the
// name stays as it was until then.
TEST(WavWriter, AnRF64FileThatIsNotCompletedIsRemoved) {
  const hostrun::TestFolder folder;
  const std::filesystem::path path = folder / "unfinished.wav";
  {
    WavWriter writer(path.string(), 48000, 2, nuvmediatypes::MakeChannelLayout({100, 101}), std::int64_t(1) << 31);
    const std::vector<float> samples(200, 0.5f);
    writer.Write(samples.data(), 100);
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto names = FolderNames(folder.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with(".unfinished.wav.part-")) << names[0];
  }
  EXPECT_TRUE(FolderNames(folder.Path()).empty());

  std::ofstream(path, std::ios::binary) << "an older file";
  {
    WavWriter writer(path.string(), 48000, 2, nuvmediatypes::MakeChannelLayout({100, 101}), 100);
    const std::vector<float> samples(200, 0.5f);
    writer.Write(samples.data(), 100);
  }
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"unfinished.wav"});
  EXPECT_EQ(std::filesystem::file_size(path), 13u) << "left as it was";
  {
    WavWriter writer(path.string(), 48000, 2, nuvmediatypes::MakeChannelLayout({100, 101}), 100);
    const std::vector<float> samples(200, 0.5f);
    writer.Write(samples.data(), 100);
    writer.Close();
  }
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"unfinished.wav"});
  EXPECT_GT(std::filesystem::file_size(path), 800u) << "replaced once complete";
}

// The same sound gives the same bytes: no PEAK chunk, which carries the second it was
// written in.
TEST(WavWriter, TheSameSoundGivesTheSameBytes) {
  const hostrun::TestFolder folder;
  std::vector<float> samples(2 * 4800);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 97) / 97.0f - 0.5f;
  std::string bytes[2];
  for (int run = 0; run < 2; ++run) {
    const std::filesystem::path path = folder / ("run" + std::to_string(run) + ".wav");
    WavWriter writer(path.string(), 48000, 2, nuvmediatypes::MakeChannelLayout({100, 101}), 4800);
    writer.Write(samples.data(), 4800);
    writer.Close();
    std::ifstream file(path, std::ios::binary);
    bytes[run].assign(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_EQ(bytes[0].size(), bytes[1].size());
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the files differ";
  EXPECT_EQ(bytes[0].find("PEAK"), std::string::npos);
}

}  // namespace
