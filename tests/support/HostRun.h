#pragma once
// Running veyra-host as a user would, for the tests that drive it as a subprocess: a
// command line with a clean environment for every setting the tool reads, both output
// streams kept, and a fresh folder per test for the files a test writes and the tool
// writes. Every file lies in the folder of the test process (its pid in the name), so
// that processes running at once never share one.
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hostrun {

struct RunResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The exit status of `timeout` when the program it ran did not finish in time.
constexpr int kTimedOut = 124;

// How RunHost runs the tool beyond its arguments.
struct HostRunOptions {
  std::string env;                     // "NAME=value ..." added to the clean environment
  std::filesystem::path workDir;       // the working directory; the test's own when empty
  int timeLimitSeconds = 0;            // under `timeout` when positive, so a hang fails the test
  bool failOnSanitizerReport = false;  // a sanitizer's report on standard error fails the test
};

// The folder of this test process; made when missing.
inline std::filesystem::path ProcessFolder() {
  const auto path = std::filesystem::path(::testing::TempDir()) / ("veyra-host-" + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return path;
}

// Removes the process folder once nothing is left in it.
inline void RemoveProcessFolderIfEmpty() {
  std::error_code ignored;
  std::filesystem::remove(ProcessFolder(), ignored);
}

// Runs a shell command line; standard error goes to a file so both streams are kept.
inline RunResult RunShell(const std::string& commandLine) {
  const std::string errPath = (ProcessFolder() / "stderr").string();
  RunResult result;
  FILE* pipe = ::popen((commandLine + " 2>'" + errPath + "'").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errPath);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  std::remove(errPath.c_str());
  RemoveProcessFolderIfEmpty();
  return result;
}

// The link transport the test runs over (CTest sets VEYRA_LINK for each run), handed
// to the host tool so that it links the same way; empty when the test has none.
inline std::string TestTransportSetting() {
  const char* link = std::getenv("VEYRA_LINK");
  if (!link || !*link) return {};
  return "VEYRA_LINK='" + std::string(link) + "' ";
}

// veyra-host with none of the settings it reads from the environment but the test's
// link transport, plus `options.env`, and `arguments` as the shell splits them.
inline RunResult RunHost(const std::string& arguments, const HostRunOptions& options) {
  const std::string cd = options.workDir.empty() ? std::string() : "cd '" + options.workDir.string() + "' && ";
  const std::string timeout =
      options.timeLimitSeconds > 0 ? " timeout " + std::to_string(options.timeLimitSeconds) : std::string();
  const RunResult result = RunShell(
      cd + "env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_DEBUG_DB -u VEYRA_LANGUAGE -u VEYRA_TRACE "
      "-u VEYRA_TRACE_STDERR -u VEYRA_LINK -u VEYRA_EXAMPLES -u VEYRA_FRAME_CACHE_MB " +
      TestTransportSetting() + options.env + timeout + " '" + VEYRA_HOST_BINARY + "' " + arguments);
  if (options.failOnSanitizerReport) {
    // In a sanitized build the tool's own faults show here, whatever its exit status.
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << arguments << "\n" << result.err;
    EXPECT_EQ(result.err.find("runtime error:"), std::string::npos) << arguments << "\n" << result.err;
  }
  if (options.timeLimitSeconds > 0) {
    EXPECT_NE(result.status, kTimedOut) << "veyra-host did not finish in " << options.timeLimitSeconds
                                        << " s: " << arguments;
  }
  return result;
}

inline RunResult RunHost(const std::string& arguments, const std::string& env = "") {
  HostRunOptions options;
  options.env = env;
  return RunHost(arguments, options);
}

// A folder of its own for the running test, in the process folder, made empty and
// removed afterwards.
class TestFolder {
 public:
  TestFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name)
      if (c == '/') c = '-';
    mPath = ProcessFolder() / name;
    std::filesystem::remove_all(mPath);
    std::filesystem::create_directories(mPath);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
    RemoveProcessFolderIfEmpty();
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  std::filesystem::path operator/(const std::string& name) const { return mPath / name; }
  // The path of `name` in the folder, quoted for the shell.
  std::string Quoted(const std::string& name) const { return "'" + (mPath / name).string() + "'"; }
  // Writes `text` to the file `name` as it is and answers its quoted path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(mPath / name, std::ios::binary) << text;
    return Quoted(name);
  }

 private:
  std::filesystem::path mPath;
};

}  // namespace hostrun
