// A user's check of frame identity with veyra-host: frames hashed in order into a
// manifest, then asked for again at random by eight threads, at NTSC rates, every hash
// the same; and for every rate the format allows, the frame count `info` reports is the
// number of frames `frames --frames 0:end` writes, the last coded with its own index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "NewUserSession.h"

namespace {

namespace fs = std::filesystem;
using integrationtest::ProjectFolder;
using integrationtest::ReadPng;
using integrationtest::RunHost;

std::string FrameFile(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

std::string SequenceProject(const std::string& rate, const std::string& duration) {
  return R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",
    "name": "Sequence", "duration": )" + duration + R"(, "frameRate": )" + rate + R"(,
    "frame": {"x": 0, "y": 0, "width": 64, "height": 36}}]})";
}

// Frame index -> pixel hash of a manifest.
std::map<std::int64_t, std::string> HashesOf(const fs::path& manifest) {
  std::map<std::int64_t, std::string> hashes;
  std::ifstream file(manifest);
  for (std::string line; std::getline(file, line);) {
    const auto json = nlohmann::json::parse(line);
    hashes[json.at("index").get<std::int64_t>()] = json.at("hash").get<std::string>();
  }
  return hashes;
}

class NtscManifestTest : public ::testing::TestWithParam<const char*> {
 protected:
  ProjectFolder folder;
};

TEST_P(NtscManifestTest, FramesAtRandomFromEightThreadsHashAsInOrder) {
  const std::string project = folder.Write("ntsc.splx", SequenceProject(GetParam(), "3600"));
  // In order: the first frames and a run far into the hour.
  const auto inOrder = RunHost("frames " + project + " --frames 0:120,80000:80080 --manifest " +
                               folder.Quoted("order.jsonl") + " --out " + folder.Quoted("order"));
  ASSERT_EQ(inOrder.status, 0) << inOrder.err;
  const auto ordered = HashesOf(folder / "order.jsonl");
  ASSERT_EQ(ordered.size(), 200u);

  // The manifest checked again at random by eight threads asking ahead.
  const auto check = RunHost("frames " + project + " --check " + folder.Quoted("order.jsonl") +
                             " --order random:11 --threads 8 --async");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("checked 200 frames of \"Sequence\""), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("every frame matches"), std::string::npos) << check.out;

  // A random list of the whole hour in another run: each frame it shares with the first
  // hashes alike, and every file carries its own index.
  const auto random = RunHost("frames " + project + " --frames random:300:5,0:120,80000:80080 --threads 8 --manifest " +
                              folder.Quoted("random.jsonl") + " --out " + folder.Quoted("random"));
  ASSERT_EQ(random.status, 0) << random.err;
  const auto drawn = HashesOf(folder / "random.jsonl");
  for (const auto& [index, hash] : ordered) {
    SCOPED_TRACE(index);
    ASSERT_EQ(drawn.count(index), 1u);
    EXPECT_EQ(drawn.at(index), hash);
  }
  for (const auto& [index, hash] : drawn) EXPECT_EQ(ReadPng(folder / "random" / FrameFile(index)).CodedIndex(), index);
}

INSTANTIATE_TEST_SUITE_P(Rates, NtscManifestTest, ::testing::Values("\"24000/1001\"", "\"30000/1001\""),
                         [](const auto& info) { return info.index == 0 ? std::string("Film") : std::string("Video"); });

struct CountCase {
  const char* name;
  const char* rate;
  const char* duration;
  std::int64_t frames;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class FrameCountTest : public ::testing::TestWithParam<CountCase> {
 protected:
  ProjectFolder folder;
};

TEST_P(FrameCountTest, InfoCountsTheFramesThatZeroToEndWrites) {
  const CountCase& c = GetParam();
  const std::string project = folder.Write("rate.splx", SequenceProject(c.rate, c.duration));
  const nlohmann::json info = integrationtest::InfoJson(project);
  ASSERT_TRUE(info.contains("frameCount")) << info;
  const std::int64_t count = info.at("frameCount").get<std::int64_t>();
  EXPECT_EQ(count, c.frames);

  const auto run = RunHost("frames " + project + " --frames 0:end --size 16x16 --threads 4 --out " + folder.Quoted("all"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::int64_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder / "all")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, count);
  EXPECT_EQ(ReadPng(folder / "all" / FrameFile(count - 1)).CodedIndex(), count - 1);
  const auto past = RunHost("frames " + project + " --frames " + std::to_string(count) + " --out " + folder.Quoted("past"));
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("whose frames are 0:" + std::to_string(count)), std::string::npos) << past.err;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameCountTest,
    ::testing::Values(CountCase{"SlowestRate", "\"1/1000\"", "3500", 4}, CountCase{"One", "1", "5", 5},
                      CountCase{"Thirteen", "13", "8", 104}, CountCase{"Decimal", "23.976", "10", 240},
                      CountCase{"NotWholeTicks", "\"7/3\"", "\"30/7\"", 10},
                      CountCase{"Film", "\"24000/1001\"", "\"1001/100\"", 240},
                      CountCase{"FilmPartLast", "\"24000/1001\"", "\"1002/100\"", 241},
                      CountCase{"Pal", "25", "2.5", 63}, CountCase{"Video", "\"30000/1001\"", "3", 90},
                      CountCase{"Double", "\"60000/1001\"", "1", 60}, CountCase{"Fastest", "1000", "0.5", 500}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
