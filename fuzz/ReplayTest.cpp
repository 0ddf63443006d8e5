// Replays every fuzz target's seed corpus (fuzz/corpus/NAME) and regression inputs
// (fuzz/regressions/NAME: the findings of earlier runs) through the target's contract
// checks, one test per target. Built with the normal compiler; no fuzzer needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

// Lists the regular files directly inside the target's two folders, without descending further. A
// folder that does not exist is skipped, so a target with no regressions yet still replays its
// corpus.
std::vector<fs::path> InputsOf(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(VEYRA_FUZZ_DIR) / folder / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  // directory_iterator promises no order; sorting makes each run replay the inputs in the same
  // sequence.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Stream buffer iterators copy every byte, whitespace included, and an empty file becomes an empty
// input.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Replay : public ::testing::Test {
 public:
  Replay(std::string target, veyra::fuzz::TargetFunction function) : mTarget(std::move(target)), mFunction(function) {}

  void TestBody() override {
    const auto inputs = InputsOf(mTarget);
    // Stops the test here, so a target whose folders are missing or empty fails instead of passing
    // with nothing checked.
    ASSERT_FALSE(inputs.empty()) << "no seed inputs in fuzz/corpus/" << mTarget;
    for (const auto& path : inputs) {
      // Adds the input's path to any failure reported during this pass of the loop.
      SCOPED_TRACE(path.string());
      const auto bytes = ReadBytes(path);
      // Catching inside the loop lets the remaining inputs run after one fails. ContractBroken
      // needs its own clause because it is no std::exception, and the last clause would lose its
      // message.
      try {
        mFunction(veyra::fuzz::Input(bytes.data(), bytes.size()));
      } catch (const veyra::fuzz::ContractBroken& broken) {
        ADD_FAILURE() << "contract broken: " << broken.what;
      } catch (const std::exception& error) {
        ADD_FAILURE() << "escaped the target: " << error.what();
      } catch (...) {
        ADD_FAILURE() << "escaped the target: an exception that is not a std::exception";
      }
    }
  }

 private:
  std::string mTarget;
  veyra::fuzz::TargetFunction mFunction;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Targets registered themselves during static initialisation, so the table is full by now. Tests
  // must be added before RUN_ALL_TESTS, and GoogleTest deletes each Replay the factory returns.
  for (const auto& [name, function] : veyra::fuzz::Targets()) {
    ::testing::RegisterTest("FuzzReplay", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [name = name, function = function]() -> ::testing::Test* { return new Replay(name, function); });
  }
  return RUN_ALL_TESTS();
}
