// "Did you mean": the names near enough to a word that names nothing.
#include <gtest/gtest.h>

#include "nuvcore/utility/NearestNames.h"

namespace {

using nuvcore::utility::DidYouMean;
using nuvcore::utility::NearestNames;
using Names = std::vector<std::string>;

TEST(NearestNamesTest, OffersTheNamesAFewEditsAwayNearestFirst) {
  const Names members{"frameRate", "frame", "fieldType", "duration", "audio", "sampleRate", "start"};
  const Names commands{"types", "info", "audio", "frames", "items", "stills", "segments", "--version", "--help"};
  const struct {
    const char* word;
    const Names& known;
    Names expected;
  } cases[] = {
      {"framerate", members, {"frameRate"}},  // letter case only
      {"Audio", members, {"audio"}},
      {"frmae", members, {"frame"}},  // two letters swapped: one edit
      {"sample_rate", members, {"sampleRate"}},
      {"durtion", members, {"duration"}},
      {"fram", commands, {"frames"}},         // the start of a name
      {"version", commands, {"--version"}},   // dashes do not count
      {"-h", commands, {}},
      {"itmes", commands, {"items"}},
      {"stils", commands, {"stills"}},
      {"xyz", commands, {}},
      {"info", commands, {}},                 // a known name is not offered
      {"", commands, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(NearestNames(c.word, c.known), c.expected);
  }
}

TEST(NearestNamesTest, OffersAFewAtMost) {
  Names known;
  for (int i = 0; i < 500; ++i) known.push_back("Sequence " + std::to_string(i));
  const Names near = NearestNames("Sequence 7", known);
  EXPECT_EQ(near.size(), 3u);
  EXPECT_EQ(NearestNames("Sequence 7", known, 1).size(), 1u);
  // A long word far from every name costs no time and offers nothing.
  EXPECT_TRUE(NearestNames(std::string(100000, 'q'), known).empty());
}

TEST(NearestNamesTest, SaysTheNamesAsAQuestion) {
  EXPECT_EQ(DidYouMean({}), "");
  EXPECT_EQ(DidYouMean({"frameRate"}), "did you mean frameRate?");
  EXPECT_EQ(DidYouMean({"a", "b"}, true), "did you mean \"a\" or \"b\"?");
  EXPECT_EQ(DidYouMean({"a", "b", "c"}), "did you mean a, b or c?");
}

}  // namespace
