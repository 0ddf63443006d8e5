// The installed tree, as a host developer uses it: `cmake --install` of this build into
// a fresh prefix (the build tree is reused, nothing is rebuilt), the installed tool
// driving the installed plug-in, and two tiny consumer programs built against the
// installation, one through find_package and one through pkg-config.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HostRun.h"

namespace {

namespace fs = std::filesystem;
using hostrun::RunShell;

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Installs once for all tests of this program.
class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sRoot = hostrun::ProcessFolder() / "install";
    fs::remove_all(sRoot);
    fs::create_directories(sRoot);
    sInstall = new hostrun::RunResult(RunShell(std::string("'") + VEYRA_CMAKE + "' --install '" + VEYRA_BUILD_DIR +
                                               "' --prefix " + Quote(Prefix())));
  }
  static void TearDownTestSuite() {
    delete sInstall;
    sInstall = nullptr;
    std::error_code ignored;
    fs::remove_all(sRoot, ignored);
    hostrun::RemoveProcessFolderIfEmpty();
  }
  void SetUp() override { ASSERT_EQ(sInstall->status, 0) << sInstall->out << sInstall->err; }

  static fs::path Prefix() { return sRoot / "prefix with space"; }
  static fs::path Work(const std::string& name) {
    const fs::path path = sRoot / name;
    fs::create_directories(path);
    return path;
  }
  // Runs the installed tool with none of the settings it reads from the environment.
  static hostrun::RunResult RunInstalledHost(const std::string& arguments, const std::string& env = "") {
    return RunShell("env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_DEBUG_DB -u VEYRA_TRACE -u VEYRA_LINK "
                    "-u VEYRA_EXAMPLES " +
                    env + " " + Quote(Prefix() / "bin" / "veyra-host") + " " + arguments);
  }

 private:
  static inline fs::path sRoot;
  static inline hostrun::RunResult* sInstall = nullptr;
};

constexpr const char* kConsumerSource = R"(#include <iostream>
#include "VeyraMedia/Exports.h"
int main() {
  const auto id = nuvcore::utility::Guid::CreateUnique();
  const auto text = VeyraMedia::PrefsToSourceIDAsString(VeyraMedia::SourceIDToPrefs(id));
  if (text != id.AsString()) return 1;
  std::cout << "source identifier kept " << nuvcore::utility::ToStdString(text).size() << "\n";
  return 0;
}
)";

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(Installed, TheLibraryHeadersProgramsDocsAndExamplesAreInstalledAndNothingOfTheTests) {
  const fs::path lib = Prefix() / "lib";
  EXPECT_EQ(fs::read_symlink(lib / "libVeyraMedia.so"), "libVeyraMedia.so.0");
  EXPECT_EQ(fs::read_symlink(lib / "libVeyraMedia.so.0"), std::string("libVeyraMedia.so.") + VEYRA_VERSION);
  for (const char* file :
       {"lib/libveyrafoundation.so", "lib/libveyraplatformmedia.so", "lib/libveyralink.so", "lib/libveyrawire.so",
        "lib/libveyraui.so", "lib/libveyrarenderserver.so", "bin/veyra-host", "bin/veyra-render-server", "include/VeyraMedia/Exports.h",
        "include/VeyraMedia/ProjectItemsExport.h", "include/Zyl/InterfaceRef.h", "include/nuvcore/utility/Guid.h",
        "include/Hulm/IProject.h", "include/linkwire/UbiqaAssetRequestInfo.h", "lib/cmake/VeyraMedia/VeyraMediaConfig.cmake",
        "lib/cmake/VeyraMedia/VeyraMediaConfigVersion.cmake", "lib/pkgconfig/veyramedia.pc",
        "share/doc/VeyraMedia/README.md", "share/doc/VeyraMedia/INSTALL.md", "share/doc/VeyraMedia/host-tool.md",
        "share/VeyraMedia/examples/edit.splx"}) {
    EXPECT_TRUE(fs::exists(Prefix() / file)) << file;
  }
  const auto soname = RunShell("readelf -d " + Quote(lib / "libVeyraMedia.so.0") + " | grep SONAME");
  EXPECT_NE(soname.out.find("[libVeyraMedia.so.0]"), std::string::npos) << soname.out;
  for (const auto& entry : fs::recursive_directory_iterator(Prefix())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with("_test") || name.ends_with(".a") || name.starts_with("bench") ||
                 name.find("gtest") != std::string::npos || name == "veyra_test_support")
        << entry.path();
  }
}

TEST_F(Installed, TheInstalledToolDrivesTheInstalledPlugIn) {
  const auto types = RunInstalledHost("types --host-kind 11");
  ASSERT_EQ(types.status, 0) << types.err;
  EXPECT_NE(types.out.find("host kind 11: 6 file types from Veyra Media"), std::string::npos) << types.out;
  // The installed render server, started by the link client from ../bin beside its library,
  // and the in-process one.
  for (const char* link : {"spawn", "inproc"}) {
    SCOPED_TRACE(link);
    const auto info = RunInstalledHost("info " + Quote(Prefix() / "share/VeyraMedia/examples/edit.splx") + " --json",
                                       std::string("VEYRA_LINK=") + link);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"name\":\"Sequence 01\""), std::string::npos) << info.out;
  }
  const auto version = RunInstalledHost("--version");
  ASSERT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("veyra-host ") + VEYRA_VERSION + "\nplug-in version " + VEYRA_VERSION +
                             " (soname libVeyraMedia.so.0): " +
                             fs::canonical(Prefix() / "lib" / "libVeyraMedia.so.0").string() + "\n");
  const auto runpath = RunShell("readelf -d " + Quote(Prefix() / "bin" / "veyra-host") + " | grep -E 'RUNPATH|RPATH'");
  EXPECT_NE(runpath.out.find("[$ORIGIN/../lib]"), std::string::npos) << runpath.out;
  EXPECT_EQ(runpath.out.find(VEYRA_BUILD_DIR), std::string::npos) << "no path into the build tree: " << runpath.out;
}

TEST_F(Installed, TheInstalledLibraryExportsOnlyVeyraMediaFunctions) {
  const auto symbols = RunShell("nm -D --defined-only " + Quote(Prefix() / "lib" / "libVeyraMedia.so.0") +
                                " | c++filt | awk '{ $1=\"\"; $2=\"\"; print substr($0, 3) }'");
  ASSERT_EQ(symbols.status, 0) << symbols.err;
  std::istringstream lines(symbols.out);
  std::string symbol;
  std::size_t count = 0;
  while (std::getline(lines, symbol)) {
    EXPECT_TRUE(symbol.starts_with("VeyraMedia::")) << symbol;
    ++count;
  }
  EXPECT_GT(count, 10u);
}

TEST_F(Installed, AConsumerFindsThePackageWithCMake) {
  const fs::path work = Work("cmake-consumer");
  WriteFile(work / "main.cpp", kConsumerSource);
  WriteFile(work / "CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.25)\nproject(Consumer CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
            "find_package(VeyraMedia ${WANTED} CONFIG REQUIRED)\n"
            "add_executable(consumer main.cpp)\ntarget_link_libraries(consumer PRIVATE VeyraMedia::VeyraMedia)\n"
            "get_target_property(host VeyraMedia::veyra-host LOCATION)\n"
            "get_target_property(server VeyraMedia::veyra-render-server LOCATION)\n"
            "file(WRITE ${CMAKE_BINARY_DIR}/server.txt \"${server}\")\n"
            "file(WRITE ${CMAKE_BINARY_DIR}/host.txt \"${host}\")\n");
  const std::string configure = std::string("'") + VEYRA_CMAKE + "' -S " + Quote(work) + " -G Ninja -DCMAKE_MAKE_PROGRAM='" +
                                VEYRA_NINJA + "' -DCMAKE_CXX_COMPILER='" + VEYRA_CXX + "' -DCMAKE_CXX_FLAGS='" +
                                VEYRA_CONSUMER_FLAGS + "' -DCMAKE_PREFIX_PATH=" + Quote(Prefix());
  const auto made = RunShell(configure + " -B " + Quote(work / "build") + " -DWANTED=0.1 && '" + VEYRA_CMAKE +
                             "' --build " + Quote(work / "build") + " && " + Quote(work / "build" / "consumer"));
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find("source identifier kept 36"), std::string::npos) << made.out;
  std::ifstream host(work / "build" / "host.txt");
  const std::string hostPath((std::istreambuf_iterator<char>(host)), std::istreambuf_iterator<char>());
  EXPECT_EQ(hostPath, (Prefix() / "bin" / "veyra-host").string());
  std::ifstream server(work / "build" / "server.txt");
  const std::string serverPath((std::istreambuf_iterator<char>(server)), std::istreambuf_iterator<char>());
  EXPECT_EQ(serverPath, (Prefix() / "bin" / "veyra-render-server").string());

  for (const char* wanted : {"1.0", "0.2", "0.0.9999"}) {
    SCOPED_TRACE(wanted);
    const auto refused = RunShell(configure + " -B " + Quote(work / (std::string("build-") + wanted)) +
                                  " -DWANTED=" + wanted);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("VeyraMedia"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(std::string("version: ") + VEYRA_VERSION), std::string::npos) << refused.err;
  }
}

TEST_F(Installed, AConsumerBuildsWithPkgConfig) {
  const fs::path work = Work("pkg-config-consumer");
  WriteFile(work / "main.cpp", kConsumerSource);
  const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quote(Prefix() / "lib" / "pkgconfig") + " pkg-config ";
  const auto version = RunShell(pkgConfig + "--modversion veyramedia");
  EXPECT_EQ(version.out, std::string(VEYRA_VERSION) + "\n") << version.err;
  // pkg-config escapes the blank in the prefix with a backslash, which eval takes back.
  const auto made = RunShell("eval \"'" + std::string(VEYRA_CXX) + "' -std=c++20 " + VEYRA_CONSUMER_FLAGS + " " +
                             Quote(work / "main.cpp") + " -o " + Quote(work / "consumer") + " $(" + pkgConfig +
                             "--cflags --libs veyramedia) -Wl,-rpath," + Quote(Prefix() / "lib") + "\" && " +
                             Quote(work / "consumer"));
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find("source identifier kept 36"), std::string::npos) << made.out;
}

TEST_F(Installed, APrefixThatCannotBeWrittenFailsWithTheReason) {
  const fs::path blocker = Work("blocked") / "a-file";
  WriteFile(blocker, "not a folder");
  const auto result = RunShell(std::string("'") + VEYRA_CMAKE + "' --install '" + VEYRA_BUILD_DIR + "' --prefix " +
                               Quote(blocker / "prefix"));
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("cannot"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find((blocker / "prefix").string()), std::string::npos) << result.err;
}

}  // namespace
