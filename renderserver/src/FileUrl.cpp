/*
 * Turns a file URL into a local path and hands back text without the "file:" scheme untouched. The
 * text is cut into host and path first, and percent escapes are decoded only in the path, so an
 * escaped slash cannot move the end of the host. The drive letter test comes last, on decoded
 * text.
 */
#include "FileUrl.h"

#include <cctype>

namespace veyra::renderserver {
namespace {

// `prefix` is lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The size test is needed because the prefix test alone would also accept "localhost2".
bool IsLocalHost(std::string_view host) { return host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost")); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape cut off by the end of the text, such as a final "%4", is copied literally.
    // Decoding is a single pass: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "/C:/..." (or the older "/C|/...") is a Windows drive letter behind the URL's slash.
bool IsDriveLetterPath(std::string_view path) {
  return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
         (path[2] == ':' || path[2] == '|') && (path.size() == 3 || path[3] == '/');
}

}  // namespace

std::string PathFromFileUrl(std::string_view url) {
  if (!StartsWithNoCase(url, "file:")) return std::string(url);
  std::string_view rest = url.substr(5);
  std::string prefix;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (!IsLocalHost(host)) prefix = "//" + std::string(host);
  }
  std::string path = PercentDecoded(rest);
  // After decoding, "/C%3A/a" is seen as "/C:/a". Erasing the slash puts the separator at index 1,
  // where '|' becomes ':'.
  if (prefix.empty() && IsDriveLetterPath(path)) {
    path.erase(0, 1);
    path[1] = ':';
  }
  return prefix + path;
}

}  // namespace veyra::renderserver
