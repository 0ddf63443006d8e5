#pragma once
// A test fixture for media infos opened against the in-process render server: it
// writes link project files into a folder of its own, resets fault injection, the call
// counters and the host kind, and checks at the end that nothing the foundation
// allocated is left over (every media info, source object and weak count freed).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "Tov/ApplicationType.h"
#include "WaitLimit.h"
#include "Zyl/Allocator.h"
#include "Zyl/StationUtils.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "renderserver/RenderServer.h"
#include "veyra/CallCounters.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"

namespace InfoTest {

inline const nuvcore::utility::Guid kFirstID{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
inline const nuvcore::utility::Guid kSecondID{0x2b7e1516, 0x28ae, 0x4d2a, {0xa6, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c}};
inline const nuvcore::utility::Guid kMissingID{0x0badf00d, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

// One source of a JSON link project; `extra` is appended inside the object (",\"x\": 1").
inline std::string SourceJSON(const nuvcore::utility::Guid& id, const std::string& name,
                              const std::string& extra = "") {
  return "{\"id\": \"" + id.AsStdString() + "\", \"name\": \"" + name + "\", \"duration\": 10, \"frameRate\": 24" +
         extra + "}";
}

inline std::string ProjectJSON(const std::string& application, const std::vector<std::string>& sources,
                               const std::string& faults = "") {
  std::string text = "{\"application\": \"" + application + "\", \"sources\": [";
  for (std::size_t i = 0; i < sources.size(); ++i) text += (i ? ", " : "") + sources[i];
  text += "]";
  if (!faults.empty()) text += ", \"faults\": " + faults;
  return text + "}\n";
}

// A Final Cut Pro 7 XML file with one sequence.
inline std::string FcpXML(const std::string& name, const nuvcore::utility::Guid& id) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"5\"><sequence id=\"s1\"><uuid>" +
         id.AsStdString() + "</uuid><name>" + name +
         "</name><duration>240</duration><rate><timebase>24</timebase></rate>"
         "<media><video><format><samplecharacteristics><width>1280</width><height>720</height>"
         "</samplecharacteristics></format></video></media></sequence></xmeml>\n";
}

class LinkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { veyra::renderserver::RegisterInProcessRenderServer(); }

  void SetUp() override {
    veyra::FaultInjection::ClearAll();
    veyra::CallCounters::Reset();
    Tov::SetApplicationType(Tov::kApplicationTypeSplica);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps the same test over two transports, run side by side, apart.
    mFolder = std::filesystem::path(testing::TempDir()) / ("veyra-info-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    mBlocksBefore = Zyl::Allocator::LiveBlockCount();
  }

  void TearDown() override {
    veyra::FaultInjection::ReleaseHeld();
    veyra::LinkClient::WaitForIdle();
    Zyl::StationUtils::FlushUIThread();
    veyra::FaultInjection::ClearAll();
    Tov::ResetApplicationType();
    if (mCheckLeaks) {
      testwait::BlocksBackTo(mBlocksBefore, "foundation objects of the test");
    }
    std::filesystem::remove_all(mFolder);
  }

  // Writes a file into the test's folder; answers its path.
  nuvcore::utility::UTF16String Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = mFolder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return nuvcore::utility::ToUTF16(path.string());
  }
  nuvcore::utility::UTF16String PathOf(const std::string& name) const {
    return nuvcore::utility::ToUTF16((mFolder / name).string());
  }
  const std::filesystem::path& Folder() const { return mFolder; }

  // A two-source project of the application with the extension.
  nuvcore::utility::UTF16String WriteProject(const std::string& name, const std::string& application,
                                             const std::string& faults = "") {
    return Write(name, ProjectJSON(application, {SourceJSON(kFirstID, "Sequence 01"), SourceJSON(kSecondID, "Second")},
                                   faults));
  }

  static std::uint64_t Calls(veyra::Operation operation) { return veyra::CallCounters::Get(operation); }
  static std::uint64_t AllCalls() {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < veyra::kOperationCount; ++i) total += Calls(static_cast<veyra::Operation>(i));
    return total;
  }

  // For tests whose objects outlive the test body on purpose.
  void SkipLeakCheck() { mCheckLeaks = false; }

 private:
  std::filesystem::path mFolder;
  std::int64_t mBlocksBefore = 0;
  bool mCheckLeaks = true;
};

}  // namespace InfoTest
