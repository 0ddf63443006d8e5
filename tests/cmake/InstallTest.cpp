// The installed tree, as a host developer uses it: `cmake --install` of this build into
// a fresh prefix (the build tree is reused, nothing is rebuilt), the installed tool
// driving the installed plug-in, and two tiny consumer programs built against the
// installation, one through find_package and one through pkg-config.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <sstream>
#include <string>

#include "HostRun.h"

namespace {

namespace fs = std::filesystem;
using hostrun::RunShell;

// Makes a path one word for the shell, whatever blanks or dollar signs it holds. The path itself
// must hold no single quote, which would end the quoting.
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Installs once for all tests of this program.
class Installed : public testing::Test {
 protected:
  // Keeps the result of the install instead of asserting on it here; SetUp checks it before each
  // test, so a failed install is reported by every test along with what it printed.
  static void SetUpTestSuite() {
    sRoot = hostrun::ProcessFolder() / "install";
    // Files left by an earlier run would satisfy the existence checks even if this install no
    // longer put them there.
    fs::remove_all(sRoot);
    fs::create_directories(sRoot);
    sInstall = new hostrun::RunResult(RunShell(std::string("'") + VEYRA_CMAKE + "' --install '" + VEYRA_BUILD_DIR +
                                               "' --prefix " + Quote(Prefix())));
  }
  static void TearDownTestSuite() {
    delete sInstall;
    sInstall = nullptr;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // turn the teardown into a failure.
    std::error_code ignored;
    fs::remove_all(sRoot, ignored);
    hostrun::RemoveProcessFolderIfEmpty();
  }
  // A fatal failure in SetUp makes googletest skip the test's body, so no test goes on to run
  // programs from a half-installed prefix.
  void SetUp() override { ASSERT_EQ(sInstall->status, 0) << sInstall->out << sInstall->err; }

  // The blank makes each command line depend on Quote, and it also passes through the installed
  // package files when the consumers are built.
  static fs::path Prefix() { return sRoot / "prefix with space"; }
  // Lies beside the prefix, not in it, so the consumers' sources and build output are not met by
  // the test that walks the installed tree.
  static fs::path Work(const std::string& name) {
    const fs::path path = sRoot / name;
    fs::create_directories(path);
    return path;
  }
  // Runs the installed tool with none of the settings it reads from the environment.
  static hostrun::RunResult RunInstalledHost(const std::string& arguments, const std::string& env = "") {
    // `env` takes its -u options first and the assignments after them, so a VEYRA_LINK=spawn
    // passed in `env` still holds although VEYRA_LINK is unset before it.
    return RunShell("env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_DEBUG_DB -u VEYRA_TRACE -u VEYRA_LINK "
                    "-u VEYRA_EXAMPLES " +
                    env + " " + Quote(Prefix() / "bin" / "veyra-host") + " " + arguments);
  }

 private:
  static inline fs::path sRoot;
  static inline hostrun::RunResult* sInstall = nullptr;
};

// Converts an identifier to preferences and back, and exits with 1 if its text has changed. The
// number printed is the length of that text, the 36 that the tests look for: 32 hexadecimal digits
// and 4 hyphens.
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
  // read_symlink gives the text of the link, not the file it leads to, so these two lines also
  // require links that are relative and stay valid when the tree is moved. The linker follows the
  // first name and the loader the second.
  EXPECT_EQ(fs::read_symlink(lib / "libVeyraMedia.so"), "libVeyraMedia.so.0");
  EXPECT_EQ(fs::read_symlink(lib / "libVeyraMedia.so.0"), std::string("libVeyraMedia.so.") + VEYRA_VERSION);
  for (const char* file :
       {"lib/libveyrafoundation.so", "lib/libveyraplatformmedia.so", "lib/libveyralink.so", "lib/libveyrawire.so",
        "lib/libveyraui.so", "lib/libveyrarenderserver.so", "bin/veyra-host", "bin/veyra-render-server", "bin/veyra-sample-media",
        "include/VeyraMedia/Exports.h",
        "include/VeyraMedia/ProjectItemsExport.h", "include/Zyl/InterfaceRef.h", "include/nuvcore/utility/Guid.h",
        "include/Hulm/IProject.h", "include/linkwire/UbiqaAssetRequestInfo.h", "lib/cmake/VeyraMedia/VeyraMediaConfig.cmake",
        "lib/cmake/VeyraMedia/VeyraMediaConfigVersion.cmake", "lib/pkgconfig/veyramedia.pc",
        "share/doc/VeyraMedia/README.md", "share/doc/VeyraMedia/INSTALL.md", "share/doc/VeyraMedia/host-tool.md",
        "share/VeyraMedia/examples/edit.splx"}) {
    // exists follows links, so a link whose target was not installed counts as missing too.
    EXPECT_TRUE(fs::exists(Prefix() / file)) << file;
  }
  // A program linked against the library records this name and asks the loader for it at start. It
  // must be the name of the middle link, or programs would look for a file that is not there.
  const auto soname = RunShell("readelf -d " + Quote(lib / "libVeyraMedia.so.0") + " | grep SONAME");
  EXPECT_NE(soname.out.find("[libVeyraMedia.so.0]"), std::string::npos) << soname.out;
  for (const auto& entry : fs::recursive_directory_iterator(Prefix())) {
    const std::string name = entry.path().filename().string();
    // Judges by file name at any depth, folders included, so a test program or static library is
    // found wherever an install rule puts it.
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
  // The whole output is compared. canonical resolves the links, so the path expected is that of
  // the fully versioned file, not of libVeyraMedia.so.0, and it shows that the tool loaded the
  // library of this prefix.
  EXPECT_EQ(version.out, std::string("veyra-host ") + VEYRA_VERSION + "\nplug-in version " + VEYRA_VERSION +
                             " (soname libVeyraMedia.so.0): " +
                             fs::canonical(Prefix() / "lib" / "libVeyraMedia.so.0").string() + "\n");
  const auto runpath = RunShell("readelf -d " + Quote(Prefix() / "bin" / "veyra-host") + " | grep -E 'RUNPATH|RPATH'");
  // The loader replaces $ORIGIN with the program's own folder, so bin finds lib wherever the
  // prefix lies. readelf puts the whole run path in brackets, so matching both of them also rules
  // out a second entry.
  EXPECT_NE(runpath.out.find("[$ORIGIN/../lib]"), std::string::npos) << runpath.out;
  EXPECT_EQ(runpath.out.find(VEYRA_BUILD_DIR), std::string::npos) << "no path into the build tree: " << runpath.out;
}

TEST_F(Installed, TheInstalledLibraryExportsOnlyVeyraMediaFunctions) {
  // nm prints address, type and name. awk empties the first two fields, which leaves their two
  // separating blanks in front, and substr from the third character drops those, so that each line
  // begins with the demangled name.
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
  // Without any lines the loop above would check nothing and pass; the count makes an empty or
  // nearly empty symbol list a failure.
  EXPECT_GT(count, 10u);
}

TEST_F(Installed, AConsumerFindsThePackageWithCMake) {
  const fs::path work = Work("cmake-consumer");
  WriteFile(work / "main.cpp", kConsumerSource);
  // ${WANTED} is filled in from the command line, so one project serves for the accepted version
  // and the refused ones. The locations of the two imported programs are written while
  // configuring, for the test to read afterwards.
  WriteFile(work / "CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.25)\nproject(Consumer CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
            "find_package(VeyraMedia ${WANTED} CONFIG REQUIRED)\n"
            "add_executable(consumer main.cpp)\ntarget_link_libraries(consumer PRIVATE VeyraMedia::VeyraMedia)\n"
            "get_target_property(host VeyraMedia::veyra-host LOCATION)\n"
            "get_target_property(server VeyraMedia::veyra-render-server LOCATION)\n"
            "file(WRITE ${CMAKE_BINARY_DIR}/server.txt \"${server}\")\n"
            "file(WRITE ${CMAKE_BINARY_DIR}/host.txt \"${host}\")\n");
  // Left without a build folder and a version; each use below adds its own -B and -DWANTED.
  const std::string configure = std::string("'") + VEYRA_CMAKE + "' -S " + Quote(work) + " -G Ninja -DCMAKE_MAKE_PROGRAM='" +
                                VEYRA_NINJA + "' -DCMAKE_CXX_COMPILER='" + VEYRA_CXX + "' -DCMAKE_CXX_FLAGS='" +
                                VEYRA_CONSUMER_FLAGS + "' -DCMAKE_PREFIX_PATH=" + Quote(Prefix());
  // Configures, builds and runs in one chain, so the status is that of the first step that fails,
  // and a status of 0 means the consumer itself ran and returned 0.
  const auto made = RunShell(configure + " -B " + Quote(work / "build") + " -DWANTED=0.1 && '" + VEYRA_CMAKE +
                             "' --build " + Quote(work / "build") + " && " + Quote(work / "build" / "consumer"));
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find("source identifier kept 36"), std::string::npos) << made.out;
  std::ifstream host(work / "build" / "host.txt");
  const std::string hostPath((std::istreambuf_iterator<char>(host)), std::istreambuf_iterator<char>());
  // CMake's file(WRITE) adds no line end, so the content can be compared with the path as it is.
  EXPECT_EQ(hostPath, (Prefix() / "bin" / "veyra-host").string());
  std::ifstream server(work / "build" / "server.txt");
  const std::string serverPath((std::istreambuf_iterator<char>(server)), std::istreambuf_iterator<char>());
  EXPECT_EQ(serverPath, (Prefix() / "bin" / "veyra-render-server").string());

  // A newer major version, a newer minor one and an older minor one. The last shows that being
  // newer than the version asked for is not enough: 0.1 is accepted above, 0.0.9999 is not.
  for (const char* wanted : {"1.0", "0.2", "0.0.9999"}) {
    SCOPED_TRACE(wanted);
    // Each version gets a build folder of its own, since a package location cached by an earlier
    // configure could change the result.
    const auto refused = RunShell(configure + " -B " + Quote(work / (std::string("build-") + wanted)) +
                                  " -DWANTED=" + wanted);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("VeyraMedia"), std::string::npos) << refused.err;
    // CMake names the version of each configuration file it considered and rejected. Finding it
    // here shows that the package was found and refused for its version, not simply missed.
    EXPECT_NE(refused.err.find(std::string("version: ") + VEYRA_VERSION), std::string::npos) << refused.err;
  }
}

TEST_F(Installed, AConsumerBuildsWithPkgConfig) {
  const fs::path work = Work("pkg-config-consumer");
  WriteFile(work / "main.cpp", kConsumerSource);
  // The assignment in front holds for this one command only. The string ends in a blank so that
  // options can be appended to it.
  const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quote(Prefix() / "lib" / "pkgconfig") + " pkg-config ";
  const auto version = RunShell(pkgConfig + "--modversion veyramedia");
  EXPECT_EQ(version.out, std::string(VEYRA_VERSION) + "\n") << version.err;
  // pkg-config escapes the blank in the prefix with a backslash, which eval takes back; the
  // program runs through the run path the .pc file gives.
  const auto made = RunShell("eval \"'" + std::string(VEYRA_CXX) + "' -std=c++20 " + VEYRA_CONSUMER_FLAGS + " " +
                             Quote(work / "main.cpp") + " -o " + Quote(work / "consumer") + " $(" + pkgConfig +
                             "--cflags --libs veyramedia)\" && " +
                             Quote(work / "consumer"));
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find("source identifier kept 36"), std::string::npos) << made.out;
}

// INSTALL.md's lines, run exactly as written but for the places: /opt/veyramedia and
// /opt/myhost become folders of the test, and "build" the build tree. Each test installs
// with the documented line into a prefix of its own.
class InstallDocs : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so each test has its own installation, and one that
    // moves or changes it does not disturb another.
    mRoot = hostrun::ProcessFolder() / ("docs-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(mRoot);
    fs::create_directories(mRoot / "source");
    std::ifstream file(std::string(VEYRA_SOURCE_DIR) + "/INSTALL.md");
    mDocument.assign(std::istreambuf_iterator<char>(file), {});
    ASSERT_FALSE(mDocument.empty());
    // The documented lines name the build tree as "build" relative to the source folder; the link
    // makes that name lead to the existing tree.
    fs::create_directory_symlink(VEYRA_BUILD_DIR, mRoot / "source" / "build");
    const auto install = Run(Block("## Install", ""), mRoot / "source");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
    hostrun::RemoveProcessFolderIfEmpty();
  }

  // The fenced block number `index` (from 0) of the given kind ("" for shell lines,
  // "cpp", "cmake") in the section under `heading`; a failure when there is none.
  std::string Block(const std::string& heading, const std::string& kind, int index = 0) const {
    // The line ends on both sides make the heading match as a whole line: "## Use" is found
    // neither in "### Use" nor in "## Use it".
    const auto section = mDocument.find("\n" + heading + "\n");
    if (section == std::string::npos) {
      ADD_FAILURE() << "INSTALL.md has no section " << heading;
      return {};
    }
    // The next heading of any level (a "#include" of a block is no heading).
    const auto next = std::min(mDocument.find("\n## ", section + 1), mDocument.find("\n### ", section + 1));
    // npos is the largest value of its type, so the minimum above is the nearer heading when
    // either exists, and npos only when the section runs to the end of the document.
    const std::string text = mDocument.substr(section, next == std::string::npos ? std::string::npos : next - section);
    // Fences open and close in turn; an opening one names the block's kind.
    std::istringstream lines(text);
    std::string line, block;
    int seen = 0;
    bool inBlock = false, wanted = false;
    while (std::getline(lines, line)) {
      if (!line.starts_with("```")) {
        if (wanted) block += line + "\n";
        continue;
      }
      // `wanted` needs no reset at a closing fence: when it is set the function returns there, so
      // it is false whenever the loop goes on.
      if (inBlock) {
        if (wanted) return block;
        inBlock = false;
        continue;
      }
      inBlock = true;
      // `seen` grows only when the kind matches, so `index` counts blocks of that kind alone. With
      // a "cmake" block before a shell block, index 0 of kind "" is the shell block.
      if (line.substr(3) == kind) wanted = seen++ == index;
    }
    // Also reached when the wanted block is opened but never closed, as only a closing fence
    // returns it.
    ADD_FAILURE() << "INSTALL.md's " << heading << " has no block " << index << " of kind \"" << kind << "\"";
    return {};
  }
  // The documented places made the test's.
  std::string Placed(std::string text) const {
    for (const auto& [documented, here] : {std::pair<std::string, fs::path>{"/opt/veyramedia", mRoot / "opt" / "veyramedia"},
                                           std::pair<std::string, fs::path>{"/opt/myhost", mRoot / "opt" / "myhost"}}) {
      // The search goes on behind the inserted text. The new path ends in /opt/veyramedia itself,
      // so searching from `at` again would find it inside the replacement and never end.
      for (auto at = text.find(documented); at != std::string::npos; at = text.find(documented, at + here.string().size()))
        text.replace(at, documented.size(), here.string());
    }
    return text;
  }
  // Runs the lines, each as the shell reads it, stopping at the first that fails, in
  // `folder`. A sanitized build's consumers are built with its sanitizers: `c++` is then a
  // wrapper that adds them.
  hostrun::RunResult Run(const std::string& lines, const fs::path& folder) const {
    // Puts the folder of the build's own CMake first in PATH, so the plain `cmake` of the
    // documented lines is that one.
    std::string path = fs::path(VEYRA_CMAKE).parent_path().string();
    if (!std::string(VEYRA_CONSUMER_FLAGS).empty()) {
      fs::create_directories(mRoot / "tools");
      // "$@" hands on each argument unchanged, blanks included, and exec makes the compiler's exit
      // status the wrapper's. The wrapper's folder goes before the others in PATH, or the system's
      // `c++` would be found first.
      WriteFile(mRoot / "tools" / "c++", std::string("#!/bin/sh\nexec '") + VEYRA_CXX + "' " + VEYRA_CONSUMER_FLAGS + " \"$@\"\n");
      fs::permissions(mRoot / "tools" / "c++", fs::perms::owner_all);
      path = (mRoot / "tools").string() + ":" + path;
    }
    WriteFile(folder / "lines.sh", Placed(lines));
    // -e stops at the first failing line. -x writes each command to standard error, so standard
    // output holds only what the commands print and the tests can compare it exactly.
    return RunShell("cd " + Quote(folder) + " && PATH=" + Quote(path) + ":\"$PATH\" sh -e -x lines.sh");
  }
  fs::path Folder(const std::string& name) const {
    fs::create_directories(mRoot / name);
    return mRoot / name;
  }

  fs::path mRoot;
  std::string mDocument;
};

TEST_F(InstallDocs, ThePkgConfigLinesBuildAProgramThatRunsAndTheRunTimeLineFindsAMovedInstallation) {
  const fs::path work = Folder("pkg-config");
  WriteFile(work / "myhost.cpp", Block("## Use", "cpp"));
  const auto made = Run(Block("### pkg-config", ""), work);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_EQ(made.out, "source identifier kept 36\n") << made.err;

  // Moved, the installation is no longer where the run path says; the documented
  // LD_LIBRARY_PATH line names its new place.
  fs::rename(mRoot / "opt" / "veyramedia", mRoot / "opt" / "moved");
  // Started directly, not through Run, as no documented line is involved: the program has only its
  // built-in run path to go by.
  const auto lost = RunShell("cd " + Quote(work) + " && ./myhost");
  EXPECT_NE(lost.status, 0);
  EXPECT_NE(lost.err.find("libVeyraMedia.so.0: cannot open shared object file"), std::string::npos) << lost.err;
  std::string line = Block("### At run time", "");
  // 15 is the length of "/opt/veyramedia". The replacement comes before Run, whose Placed would
  // otherwise turn the documented path into the old place, which no longer exists.
  line.replace(line.find("/opt/veyramedia"), 15, (mRoot / "opt" / "moved").string());
  const auto found = Run(line, work);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "source identifier kept 36\n") << found.err;
}

TEST_F(InstallDocs, TheCMakeLinesBuildAProgramThatRunsBuiltAndInstalled) {
  const fs::path work = Folder("cmake");
  WriteFile(work / "myhost.cpp", Block("## Use", "cpp"));
  // The section holds blocks of two kinds: the "cmake" one becomes the project file, the shell one
  // is run in its folder.
  WriteFile(work / "CMakeLists.txt", Block("### CMake", "cmake"));
  const auto made = Run(Block("### CMake", ""), work);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  // Once from the build tree, once installed.
  std::size_t runs = 0;
  // Counts occurrences instead of comparing the whole output, because configuring and building
  // print to standard output as well.
  for (auto at = made.out.find("source identifier kept 36\n"); at != std::string::npos;
       at = made.out.find("source identifier kept 36\n", at + 1))
    ++runs;
  EXPECT_EQ(runs, 2u) << made.out << made.err;
  EXPECT_TRUE(fs::exists(mRoot / "opt" / "myhost" / "bin" / "myhost"));
}

TEST_F(Installed, APrefixThatCannotBeWrittenFailsWithTheReason) {
  // A plain file stands where a parent folder is needed. Creating a folder below it fails for
  // every user, while one with its write permission removed would still let root through.
  const fs::path blocker = Work("blocked") / "a-file";
  WriteFile(blocker, "not a folder");
  const auto result = RunShell(std::string("'") + VEYRA_CMAKE + "' --install '" + VEYRA_BUILD_DIR + "' --prefix " +
                               Quote(blocker / "prefix"));
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("cannot"), std::string::npos) << result.err;
  // The path is checked too, so that the message tells which place was refused.
  EXPECT_NE(result.err.find((blocker / "prefix").string()), std::string::npos) << result.err;
}

}  // namespace
