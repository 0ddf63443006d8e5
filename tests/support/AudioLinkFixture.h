#pragma once
// A fixture for audio tests against the in-process render server: it writes link
// project files into a folder of its own, opens media infos on them, resets fault
// injection, call counters, the host kind and the host's audio source pool, and checks
// at the end that every media info and source object was freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "Ketl/AudioSourcePool.h"
#include "Tov/ApplicationType.h"
#include "WaitLimit.h"
#include "Zyl/Allocator.h"
#include "Zyl/StationUtils.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "renderserver/RenderServer.h"
#include "renderserver/ToneGenerator.h"
#include "veyra/CallCounters.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"

namespace audiotest {

inline const nuvcore::utility::Guid kToneSourceID{
    0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
inline const nuvcore::utility::Guid kSilentSourceID{
    0x2b7e1516, 0x28ae, 0x4d2a, {0xa6, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c}};

// The "audio" member of a source: rate, channel labels, tones, amplitude.
struct ToneAudio {
  std::int64_t sampleRate = 48000;
  std::vector<std::uint32_t> channels{100, 101};
  std::vector<double> tones{440.0, 660.0};
  double amplitude = 0.25;

  std::string JSON() const {
    std::string text = "{\"sampleRate\": " + std::to_string(sampleRate) + ", \"channels\": [";
    for (std::size_t c = 0; c < channels.size(); ++c) text += (c ? ", " : "") + std::to_string(channels[c]);
    text += "], \"tones\": [";
    for (std::size_t c = 0; c < tones.size(); ++c) text += (c ? ", " : "") + std::to_string(tones[c]);
    return text + "], \"amplitude\": " + std::to_string(amplitude) + "}";
  }
  // Sample `index` of channel c, as the server renders it.
  float At(std::uint32_t channel, std::int64_t index) const {
    return veyra::renderserver::ToneSample(tones[channel % tones.size()], amplitude, index, double(sampleRate));
  }
};

// A Splica project with a tone source ("Sequence 01") and a source without audio ("Silent").
inline std::string ToneProject(const ToneAudio& audio, const std::string& duration = "4") {
  return "{\"application\": \"Splica\", \"sources\": [{\"id\": \"" + kToneSourceID.AsStdString() +
         "\", \"name\": \"Sequence 01\", \"duration\": " + duration + ", \"frameRate\": 25, \"audio\": " +
         audio.JSON() + "}, {\"id\": \"" + kSilentSourceID.AsStdString() +
         "\", \"name\": \"Silent\", \"duration\": 4, \"frameRate\": 25}]}\n";
}

class AudioLinkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { veyra::renderserver::RegisterInProcessRenderServer(); }

  void SetUp() override {
    veyra::FaultInjection::ClearAll();
    veyra::CallCounters::Reset();
    Ketl::AudioSourcePool::Create()->Clear();
    Tov::SetApplicationType(Tov::kApplicationTypeSplica);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    mFolder = std::filesystem::path(testing::TempDir()) / ("veyra-audio-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    mBlocksBefore = Zyl::Allocator::LiveBlockCount();
  }

  void TearDown() override {
    veyra::FaultInjection::ReleaseHeld();
    veyra::LinkClient::WaitForIdle();
    Ketl::AudioSourcePool::Create()->Clear();
    Zyl::StationUtils::FlushUIThread();
    veyra::FaultInjection::ClearAll();
    Tov::ResetApplicationType();
    testwait::BlocksBackTo(mBlocksBefore, "media infos and sources of the test");
    std::filesystem::remove_all(mFolder);
  }

  // Writes a file into the test's folder; answers its path.
  nuvcore::utility::UTF16String Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = mFolder / name;
    std::ofstream(path, std::ios::binary) << text;
    return nuvcore::utility::ToUTF16(path.string());
  }

  // Opens the source of the project file; fails the test when it does not open.
  Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo> Open(const nuvcore::utility::UTF16String& path,
                                                     const nuvcore::utility::Guid& sourceID = kToneSourceID) {
    Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo> info;
    const Zyl::ResultCode result = VeyraMedia::VeyraMediaInfo::Create(info, path, sourceID);
    EXPECT_EQ(result, 0) << "opening " << nuvcore::utility::ToStdString(path);
    return info;
  }

  static std::uint64_t Calls(veyra::Operation operation) { return veyra::CallCounters::Get(operation); }

 private:
  std::filesystem::path mFolder;
  std::int64_t mBlocksBefore = 0;
};

}  // namespace audiotest
