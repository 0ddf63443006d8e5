#include "VeyraUri.h"

#include <gst/gst.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <string_view>

namespace veyragst {
namespace {

struct UriFree {
  void operator()(GstUri* uri) const { gst_uri_unref(uri); }
};
struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

// The constant false lets callers report and leave in one statement. g_set_error does nothing when
// `error` is null, so callers may pass none.
bool Fail(GError** error, const char* uri, const std::string& why) {
  g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "\"%s\" is not a veyra URI of a linked clip: %s.", uri,
              why.c_str());
  return false;
}

// A query key or value decoded: "+" as a space, then the percent escapes; none for a
// broken escape.
std::optional<std::string> Decoded(std::string_view raw) {
  // Replacing before unescaping keeps an escaped plus apart from a written one: "a+b%2Bc" reads as
  // "a b+c".
  std::string text(raw);
  for (char& c : text)
    if (c == '+') c = ' ';
  // GLib answers null for %00 as well as for a malformed escape, so the decoded text holds no zero
  // byte that would cut it short.
  const std::unique_ptr<gchar, GFree> decoded(g_uri_unescape_string(text.c_str(), nullptr));
  if (!decoded) return std::nullopt;
  return std::string(decoded.get());
}

template <class Number>
std::optional<Number> NumberIn(const std::string& text, Number low, Number high) {
  Number value{};
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text, so "8x", " 8" and an empty value are refused, not read in
  // part. from_chars reports overflow through `failure`, which also covers numbers too large for
  // the type.
  if (failure != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// Takes one "key=value" of the query into `clip`.
bool TakeQueryItem(std::string_view item, ClipUri& clip, const char* uri, GError** error) {
  // An item without "=" is all key with an empty value, since substr(0, npos) takes everything: a
  // bare "source" is then refused as empty.
  const std::size_t equals = item.find('=');
  const std::optional<std::string> key = Decoded(item.substr(0, equals));
  const std::optional<std::string> value =
      Decoded(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
  if (!key || !value) return Fail(error, uri, "its query has a broken percent escape");
  if (*key == "source") {
    if (value->empty()) return Fail(error, uri, "source is empty");
    // Each key simply assigns its field, so when a key is repeated the last value wins.
    clip.source = *value;
  } else if (*key == "host-kind") {
    clip.hostKind = NumberIn<int>(*value, -1, G_MAXINT);
    if (!clip.hostKind) return Fail(error, uri, "host-kind \"" + *value + "\" is not a whole number from -1 up");
  } else if (*key == "frames-in-flight") {
    // The message below spells out the limit, so it has to change together with
    // kMaxFramesInFlight.
    clip.framesInFlight = NumberIn<unsigned>(*value, 1, kMaxFramesInFlight);
    if (!clip.framesInFlight)
      return Fail(error, uri, "frames-in-flight \"" + *value + "\" is not a whole number from 1 to 64");
  } else {
    return Fail(error, uri, "its query key \"" + *key + "\" is none of source, host-kind, frames-in-flight");
  }
  return true;
}

}  // namespace

std::optional<ClipUri> ReadClipUri(const char* uri, GError** error) {
  const std::unique_ptr<GstUri, UriFree> parsed(gst_uri_from_string(uri));
  if (!parsed) {
    Fail(error, uri, "it cannot be read as a URI");
    return std::nullopt;
  }
  // GStreamer hands the handler URIs of its own scheme only.
  const gchar* host = gst_uri_get_host(parsed.get());
  // The path is an allocated copy that must be freed here, while the host is a pointer into
  // `parsed` and lives only as long as it does.
  const std::unique_ptr<gchar, GFree> path(gst_uri_get_path(parsed.get()));
  std::string why;
  if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0)
    why = std::string("it names the host \"") + host + "\"; a linked clip is opened from a local project file";
  else if (!path || path.get()[0] != '/' || path.get()[1] == '\0')
    why = "it names no absolute project path (veyra:///home/me/edit.splx)";
  else if (gst_uri_get_fragment(parsed.get()))
    why = "it has a fragment (#...)";
  if (!why.empty()) {
    Fail(error, uri, why);
    return std::nullopt;
  }
  ClipUri clip;
  clip.location = path.get();
  // The query as written: GStreamer's own reading cannot tell "+" from "%2B".
  std::string_view rest(uri);
  // The first question mark starts the query, so one that belongs to the path has to be written as
  // %3F.
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return clip;
  rest = rest.substr(question + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    // Empty items are skipped, so "a=1&&b=2" and a trailing "&" do no harm. A refused item drops
    // the whole clip, including the fields already filled in.
    if (!item.empty() && !TakeQueryItem(item, clip, uri, error)) return std::nullopt;
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return clip;
}

std::string ClipUriText(const ClipUri& clip) {
  std::error_code ignored;
  std::filesystem::path location = std::filesystem::absolute(clip.location, ignored);
  // absolute() gives an empty path when it fails; the location is then written as it was given.
  if (location.empty()) location = clip.location;
  // lexically_normal works on the text alone: "/home/me/../edit.splx" becomes "/home/edit.splx"
  // without symbolic links being looked up.
  const std::unique_ptr<GstUri, UriFree> uri(
      gst_uri_new("veyra", nullptr, "", GST_URI_NO_PORT, location.lexically_normal().c_str(), nullptr, nullptr));
  const std::unique_ptr<gchar, GFree> base(gst_uri_to_string(uri.get()));
  std::string text = base.get();
  char separator = '?';
  const auto add = [&](const char* key, const std::string& value) {
    // With no extra characters allowed, all but letters, digits and "-._~" is escaped, so a value
    // cannot end its item early: "A+B & C" becomes "A%2BB%20%26%20C".
    const std::unique_ptr<gchar, GFree> escaped(g_uri_escape_string(value.c_str(), nullptr, FALSE));
    text += separator;
    text += key;
    text += '=';
    text += escaped.get();
    separator = '&';
  };
  // Only settings that are present are written, so an absent one is still absent when the text is
  // read back.
  if (clip.source) add("source", *clip.source);
  if (clip.hostKind) add("host-kind", std::to_string(*clip.hostKind));
  if (clip.framesInFlight) add("frames-in-flight", std::to_string(*clip.framesInFlight));
  return text;
}

}  // namespace veyragst
