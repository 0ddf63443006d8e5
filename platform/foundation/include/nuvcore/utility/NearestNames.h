#pragma once
// "Did you mean" for a word that names nothing: the known names nearest to it, for a
// message that helps the user mend a typing slip ("framerate" for "frameRate", "fram"
// for "frames"). Pure functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuvcore::utility {

// The names among `known` closest to `word`, if close enough to be what was meant: those
// at the least distance (in the order of `known`), at most `most`. Letter case and leading dashes are
// ignored; a name counts as near when it is a few edits away (adjacent letters swapped
// count as one; one edit for a word of up to four letters, two up to eight, three
// beyond), or starts with a word of three letters or more. A name equal to `word` is
// not offered.
std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string>& known,
                                      std::size_t most = 3);

// "did you mean frameRate?", "did you mean \"A\" or \"B\"?" (with `quoted`), or empty
// for no names.
std::string DidYouMean(const std::vector<std::string>& names, bool quoted = false);

}  // namespace nuvcore::utility
