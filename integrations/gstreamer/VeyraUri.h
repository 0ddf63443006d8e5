#pragma once
// The veyra:// URIs that open a linked clip: "veyra://" and the absolute project path,
// percent-encoded (veyra:///home/me/edit.splx; a host, when given, must be localhost),
// with the element's other settings as query keys: source (an item's identifier or
// name), host-kind and frames-in-flight. In query values "+" is a space, as GStreamer's
// URI writer has it; a plus is "%2B". Pure functions; any thread.
#include <glib.h>

#include <optional>
#include <string>

namespace veyragst {

struct ClipUri {
  std::string location;                  // the absolute project path
  std::optional<std::string> source;     // the item; the project's first when absent
  std::optional<int> hostKind;           // -1 and up
  std::optional<unsigned> framesInFlight;  // 1 to kMaxFramesInFlight
};

inline constexpr unsigned kMaxFramesInFlight = 64;

// Reads a veyra:// URI (GStreamer has checked its scheme). Answers none, with `error`
// set (GST_URI_ERROR_BAD_URI and a sentence naming what is wrong), for a remote host, a
// path that is not absolute, a fragment, an unknown query key or a value out of range.
std::optional<ClipUri> ReadClipUri(const char* uri, GError** error);
// The URI of `clip` (its location absolute), percent-encoded.
std::string ClipUriText(const ClipUri& clip);

}  // namespace veyragst
