#include "nuvcore/utility/NearestNames.h"

#include <algorithm>

namespace nuvcore::utility {
namespace {

std::string Folded(std::string_view text) {
  const auto start = text.find_first_not_of('-');
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// Edits from a to b: insertions, deletions, substitutions and swaps of neighbours.
std::size_t Distance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::size_t EditsAllowed(std::size_t length) { return length <= 4 ? 1 : length <= 8 ? 2 : 3; }

}  // namespace

std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string>& known, std::size_t most) {
  const std::string folded = Folded(word);
  struct Near {
    std::size_t distance;
    std::size_t place;
  };
  std::vector<Near> near;
  for (std::size_t place = 0; place < known.size(); ++place) {
    if (known[place] == word) continue;
    const std::string name = Folded(known[place]);
    const bool prefix = folded.size() >= 3 && name.starts_with(folded);
    const std::size_t apart = name.size() > folded.size() ? name.size() - folded.size() : folded.size() - name.size();
    if (!prefix && apart > EditsAllowed(folded.size())) continue;  // too far whatever the letters
    const std::size_t distance = Distance(folded, name);
    if (distance <= EditsAllowed(folded.size()) || prefix) near.push_back({distance, place});
  }
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<std::string> names;
  for (const Near& n : near) {
    // Only the nearest: "clipId" is clipID, though clipEnd is two edits away too.
    if (names.size() == most || n.distance > near.front().distance) break;
    if (std::find(names.begin(), names.end(), known[n.place]) == names.end()) names.push_back(known[n.place]);
  }
  return names;
}

std::string DidYouMean(const std::vector<std::string>& names, bool quoted) {
  if (names.empty()) return {};
  const auto shown = [quoted](const std::string& name) { return quoted ? "\"" + name + "\"" : name; };
  std::string text = "did you mean " + shown(names.front());
  for (std::size_t i = 1; i < names.size(); ++i) text += (i + 1 == names.size() ? " or " : ", ") + shown(names[i]);
  return text + "?";
}

}  // namespace nuvcore::utility
