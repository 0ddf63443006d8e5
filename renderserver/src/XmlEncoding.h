#pragma once
// Reading an XML document in the encoding it is written in. pugixml reads UTF-8, UTF-16,
// UTF-32 and ISO-8859-1 itself; exporters also write other 8-bit encodings that they
// declare (windows-1252 above all), which iconv converts to UTF-8 first. Thread-safe.
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace veyra::renderserver {

// What pugixml is to parse: the document's own bytes, or the UTF-8 text they were
// converted to, and the encoding to read them in.
struct XmlBytes {
  std::string converted;
  std::string_view bytes;
  pugi::xml_encoding encoding = pugi::encoding_auto;
};

// A document with a byte order mark or in 16- or 32-bit units, and one whose
// declaration names UTF-8, ASCII or no encoding, goes to pugixml's own detection as it
// is. One that declares any other encoding is converted from it to UTF-8, each byte
// that is no character of that encoding becoming U+FFFD. Throws ModelError naming
// `where` and the encoding when the declared name is no encoding that iconv knows.
XmlBytes ReadableXml(std::string_view document, const std::string& where);

}  // namespace veyra::renderserver
