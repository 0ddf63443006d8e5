#pragma once
// Text that may be carried in a link message. Message texts must be UTF-8; bytes read
// from files (a parser's error that quotes them, XML text that no parser checked) may
// not be. Thread-safe.
#include <string>
#include <string_view>

namespace veyra::wire {

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD, decoded the way the
// link client turns message texts into UTF-16; valid text comes back unchanged.
std::string MakeValidUTF8(std::string_view bytes);

}  // namespace veyra::wire
