/*
 * Compares a parsed project document with a static tree of known names and collects a sentence for
 * each name that is not in it. The Level tables form the tree, a Member pointing to the Level of
 * what it holds. Walk goes down document and tables together: Object looks up names, Holding picks
 * the way down by the member's kind, and List brings array items back to Object. Only names are
 * checked, so a value of an unexpected type is passed over without a word.
 */
#include "ProjectMembers.h"

#include <string_view>

#include "nuvcore/utility/NearestNames.h"

namespace veyra::renderserver {

using nlohmann::json;

namespace {

// Member points to a Level while Level stores its Members, so one of the two has to be declared
// ahead.
struct Level;

// What a member holds, as far as members further down are concerned.
enum class Holds {
  kValue,          // nothing with members of its own (or of no known level)
  kObject,         // an object of `level`
  kList,           // an array of objects of `level`
  kListOfLists,    // an array of arrays of objects of `level` (still ranges)
  kOneOrList,      // an object of `level`, or an array of them (a fault)
  kKeyedObjects,   // an object whose members, whatever their names, hold kOneOrList (faults)
};

struct Member {
  std::string_view name;
  Holds holds = Holds::kValue;
  // Must be set for every kind except kValue, because Holding dereferences it without a check.
  const Level* level = nullptr;
};

struct Level {
  std::vector<Member> members;
};

// A time is a number, a text or {"ticks": N}; a pixel format a code or an object.
const Level kTime{{{"ticks"}}};
const Level kPixelFormat{{{"fourcc"}, {"properties"}}};
const Level kFrame{{{"x"}, {"y"}, {"width"}, {"height"}}};
const Level kAudio{{{"sampleRate"}, {"channels"}, {"tones"}, {"amplitude"}}};
const Level kTimelineEntry{{{"start", Holds::kObject, &kTime},
                            {"end", Holds::kObject, &kTime},
                            {"pixelFormats", Holds::kList, &kPixelFormat},
                            {"previewPixelFormats", Holds::kList, &kPixelFormat}}};
const Level kSegment{{{"clipID"},
                      {"start", Holds::kObject, &kTime},
                      {"end", Holds::kObject, &kTime},
                      {"segmentOffset", Holds::kObject, &kTime},
                      {"clipStart", Holds::kObject, &kTime},
                      {"clipEnd", Holds::kObject, &kTime},
                      {"clipPath"},
                      {"mediaStart", Holds::kObject, &kTime},
                      {"mediaEnd", Holds::kObject, &kTime},
                      {"pixelFormats", Holds::kList, &kPixelFormat}}};
// A name missing here is reported as unknown even if the reader uses it, so a new source member
// has to be added to this table too. Entries with a name alone are not looked into: what
// "captions" or "links" contain is never checked.
const Level kSource{{{"id"},
                     {"name"},
                     {"kind"},
                     {"duration", Holds::kObject, &kTime},
                     {"frameRate"},
                     {"frame", Holds::kObject, &kFrame},
                     {"pixelAspectRatio"},
                     {"fieldType"},
                     {"nativeFieldType"},
                     {"dropFrame"},
                     {"start", Holds::kObject, &kTime},
                     {"workIn", Holds::kObject, &kTime},
                     {"workOut", Holds::kObject, &kTime},
                     {"tickCount", Holds::kObject, &kTime},
                     {"pixelFormats", Holds::kList, &kPixelFormat},
                     {"alphaMatte"},
                     {"audio", Holds::kObject, &kAudio},
                     {"xmp"},
                     {"captions"},
                     {"maximumRenderQuality"},
                     {"stillRanges", Holds::kListOfLists, &kTime},
                     {"timeline", Holds::kList, &kTimelineEntry},
                     {"segments", Holds::kList, &kSegment},
                     {"links"}}};
const Level kFault{{{"status"}, {"empty"}, {"delayMs"}, {"skip"}, {"times"}, {"request"}}};
const Level kProject{{{"application"},
                      {"version"},
                      {"sources", Holds::kList, &kSource},
                      {"faults", Holds::kKeyedObjects, &kFault}}};

class Walk {
 public:
  explicit Walk(std::string path) : mPath(std::move(path)) {}

  void Object(const json& value, const Level& level, const std::string& where) {
    // Not an error: a time may also be a number or a text, and those have no members to check.
    if (!value.is_object()) return;
    for (const auto& [name, member] : value.items()) {
      // The empty `where` of the top level avoids a leading dot: "sources" first, then
      // "sources[0].name" further down.
      const std::string at = where.empty() ? name : where + "." + name;
      const Member* known = Find(level, name);
      if (!known) {
        Unknown(level, name, at);
        // There is no level to compare the value with, so an unknown member gives one sentence
        // however much it contains.
        continue;
      }
      Holding(member, *known, at);
    }
  }

  // Callable only on an rvalue, since it empties the walk; hence the std::move in UnknownMembers.
  std::vector<std::string> Found() && { return std::move(mFound); }

 private:
  // The match is exact, including case: "framerate" does not find "frameRate".
  static const Member* Find(const Level& level, std::string_view name) {
    for (const Member& member : level.members)
      if (member.name == name) return &member;
    return nullptr;
  }

  void Unknown(const Level& level, const std::string& name, const std::string& at) {
    // Suggestions come from this level alone, so a name that belongs to another level is not
    // offered; with no near name the sentence ends after "unknown member".
    std::vector<std::string> names;
    for (const Member& member : level.members) names.emplace_back(member.name);
    const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(name, names));
    mFound.push_back(mPath + ": " + at + ": unknown member" + (guess.empty() ? "" : "; " + guess));
  }

  // With `ofLists` the items are arrays themselves, and the inner call passes false, so the
  // descent stops at two levels: "tick" in the second time of the first still range is reported at
  // "sources[0].stillRanges[0][1].tick".
  void List(const json& value, const Level& level, const std::string& at, bool ofLists) {
    if (!value.is_array()) return;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string item = at + "[" + std::to_string(i) + "]";
      if (ofLists)
        List(value[i], level, item, false);
      else
        Object(value[i], level, item);
    }
  }

  // The switch has no default: a Holds value added without a case here would leave its members
  // unchecked, silently.
  void Holding(const json& value, const Member& member, const std::string& at) {
    switch (member.holds) {
      case Holds::kValue: return;
      case Holds::kObject: return Object(value, *member.level, at);
      case Holds::kList: return List(value, *member.level, at, false);
      case Holds::kListOfLists: return List(value, *member.level, at, true);
      case Holds::kOneOrList:
        if (value.is_array()) return List(value, *member.level, at, false);
        return Object(value, *member.level, at);
      case Holds::kKeyedObjects:
        // The keys at this level are free, so they are not looked up but only added to the path.
        // For {"faults": {"X": [{"dely": 5}]}} the entry "X" is taken as kOneOrList, and the
        // report names "faults.X[0].dely".
        if (!value.is_object()) return;
        for (const auto& [name, entry] : value.items())
          Holding(entry, Member{name, Holds::kOneOrList, member.level}, at + "." + name);
        return;
    }
  }

  std::string mPath;
  std::vector<std::string> mFound;
};

}  // namespace

std::vector<std::string> UnknownMembers(const json& document, const std::string& path) {
  Walk walk(path);
  walk.Object(document, kProject, "");
  return std::move(walk).Found();
}

}  // namespace veyra::renderserver
