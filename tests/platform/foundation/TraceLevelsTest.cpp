// VEYRA_TRACE texts: the levels they enable, and the items refused with the reason, so a
// level beyond int's range is refused rather than wrapped or held at a limit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nuvcore/debug/Trace.h"

namespace {

using Levels = std::map<std::string, int, std::less<>>;

// Each refused entry is the item as written, a colon and the reason, in the order of the text.
struct LevelsCase {
  const char* name;
  const char* text;
  Levels levels;
  std::vector<std::string> refused;
};

// A refused item does not stop the rest: "A:2147483648,B:1" still enables B. The lowest int is
// written as -2147483647 - 1 because 2147483648 alone does not fit an int, and a brace initialiser
// rejects narrowing. Items are split at commas and semicolons alike, and empty ones are neither
// enabled nor refused.
const LevelsCase kCases[] = {
    {"two categories", "VeyraMedia:10,VeyraLink:0", {{"VeyraLink", 0}, {"VeyraMedia", 10}}, {}},
    {"semicolons and a later item winning", "A:1;A:5", {{"A", 5}}, {}},
    {"sign and leading space", "A: -3,B:+4", {{"A", -3}, {"B", 4}}, {}},
    {"int limits kept", "A:2147483647,B:-2147483648", {{"A", 2147483647}, {"B", -2147483647 - 1}}, {}},
    {"one past the int range", "A:2147483648,B:1", {{"B", 1}}, {"A:2147483648: the level is outside -2147483648 to 2147483647"}},
    {"one below the int range", "A:-2147483649", {}, {"A:-2147483649: the level is outside -2147483648 to 2147483647"}},
    {"beyond long", "A:99999999999999999999999", {}, {"A:99999999999999999999999: the level is outside -2147483648 to 2147483647"}},
    {"a level 2^32 + 10 does not wrap to 10", "VeyraMedia:4294967306", {},
     {"VeyraMedia:4294967306: the level is outside -2147483648 to 2147483647"}},
    {"letters after the digits", "A:1z", {}, {"A:1z: the level is not a whole number"}},
    {"no level", "A:", {}, {"A:: the level is not a whole number"}},
    {"no colon", "VeyraMedia", {}, {"VeyraMedia: expected Category:level"}},
    {"no category", ":5", {}, {":5: expected Category:level"}},
    {"empty items pass unremarked", ",,A:1,", {{"A", 1}}, {}},
};

TEST(TraceLevelsFromText, EnablesTheLevelsAndRefusesTheRest) {
  for (const LevelsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so refusals from one text cannot show up in the next.
    std::vector<std::string> refused;
    // This call also fills refused, so it has to come before the comparison of the refusals.
    EXPECT_EQ(nuvcore::debug::TraceLevelsFromText(c.text, &refused), c.levels);
    EXPECT_EQ(refused, c.refused);
  }
}

}  // namespace
