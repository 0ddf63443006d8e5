/*
 * Sorts the words after a command name into positional words, flags and option values in one pass
 * of the constructor; the getters then answer from those stored results. Option names are stored
 * without their two dashes, so a caller asks for "out", not "--out". What the user got wrong is
 * raised as a UsageError: by the constructor for an unknown, repeated or unfinished option, by the
 * getters for file names, empty values or numbers that do not fit the command.
 */
#include "Arguments.h"

#include <cctype>
#include <vector>

#include "HostError.h"
#include "nuvcore/utility/NearestNames.h"

namespace veyrahost {

namespace {

// "unknown option --sorce; did you mean --source?"
std::string UnknownOption(const std::string& word, const std::set<std::string>& valueOptions,
                          const std::set<std::string>& flagOptions) {
  // The known names get their dashes back because `word` is compared with its own; "-source" is
  // thus matched against "--source".
  std::vector<std::string> known;
  for (const std::set<std::string>* options : {&valueOptions, &flagOptions})
    for (const std::string& option : *options) known.push_back("--" + option);
  const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(word, known));
  return "unknown option " + word + (guess.empty() ? "" : "; " + guess);
}

// "-source", "-o": meant as an option (the tool's take two dashes), not a file name.
bool LooksLikeAnOption(const std::string& word) {
  // "-5" and a lone "-" are not options and stay positional. The cast matters: isdigit is
  // undefined for a negative char, such as a byte of a UTF-8 name.
  return word.size() >= 2 && word[0] == '-' && word[1] != '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

}  // namespace

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions, const std::set<std::string>& repeatedOptions) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (LooksLikeAnOption(word)) throw UsageError(UnknownOption(word, valueOptions, flagOptions));
    if (!word.starts_with("--")) {
      mPositional.push_back(word);
      continue;
    }
    const std::string name = word.substr(2);
    if (flagOptions.count(name)) {
      mFlags.insert(name);
    } else if (valueOptions.count(name)) {
      // The next word is the value whatever it starts with, so "--from -1" hands "-1" to the
      // command, which judges it.
      if (i + 1 >= words.size()) throw UsageError("option " + word + " needs a value");
      const auto given = mValues.find(name);
      if (given != mValues.end() && !repeatedOptions.count(name)) {
        throw UsageError("option " + word + " is given twice (\"" + given->second + "\" and \"" + words[i + 1] +
                         "\"); it takes one value");
      }
      // The increment consumes the value so that the loop does not read it as a word of its own;
      // the next line uses the same `i`.
      mValues[name] = words[++i];
      mAllValues[name].push_back(words[i]);
    } else {
      throw UsageError(UnknownOption(word, valueOptions, flagOptions));
    }
  }
}

const std::string& Arguments::Project(std::string_view command) const {
  if (mPositional.size() != 1) throw UsageError(std::string(command) + " takes one project file");
  // The reference points into this object and is valid only as long as it lives.
  return mPositional.front();
}

void Arguments::NoFileNames(std::string_view command) const {
  if (!mPositional.empty()) throw UsageError(std::string(command) + " takes no file names");
}

std::optional<std::string> Arguments::Value(const std::string& option) const {
  const auto it = mValues.find(option);
  if (it == mValues.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Arguments::Values(const std::string& option) const {
  const auto it = mAllValues.find(option);
  if (it == mAllValues.end()) return {};
  return it->second;
}

std::string Arguments::Required(const std::string& option, const std::string& missing) const {
  const auto value = Value(option);
  // An option given as an empty string counts as missing.
  if (!value || value->empty()) throw UsageError(missing);
  return *value;
}

std::optional<std::int32_t> Arguments::Integer(const std::string& option, std::int32_t least, std::int32_t most,
                                               std::string_view unit) const {
  const auto text = Value(option);
  if (!text) return std::nullopt;
  const auto value = ParseNumber<std::int32_t>(*text);
  // ParseNumber yields nothing for "12x" and for a number too large for 32 bits, so both get the
  // same message as one outside the range.
  if (!value || *value < least || *value > most)
    throw UsageError("option --" + option + " needs a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + std::string(unit) + ", not \"" + *text + "\"");
  return value;
}

}  // namespace veyrahost
