/*
 * Answers a source's stored XMP text, or builds a packet as a pugixml tree and prints it to a
 * string. Times and rates are written as exact fractions, and pugixml escapes special characters
 * in names.
 */
#include "XmpWriter.h"

#include <pugixml.hpp>
#include <sstream>

namespace veyra::renderserver {

namespace {

// Keeps the exact ratio where a decimal would round: 30000 over 1001 becomes "30000/1001".
std::string Fraction(const nuvmediatypes::RatioTime& value) {
  return std::to_string(value.numerator()) + "/" + std::to_string(value.denominator());
}

}  // namespace

std::string RenderXmpPacket(const ProjectModel& project, const SourceModel& source, const nuvmediatypes::RatioTime& start,
                            const nuvmediatypes::RatioTime& length) {
  // The flag decides, not the text's length. Stored text goes out unchanged, so start and length
  // are not recorded in it.
  if (source.hasXMP) return source.xmp;
  pugi::xml_document document;
  pugi::xml_node meta = document.append_child("x:xmpmeta");
  meta.append_attribute("xmlns:x") = "adobe:ns:meta/";
  pugi::xml_node rdf = meta.append_child("rdf:RDF");
  rdf.append_attribute("xmlns:rdf") = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
  pugi::xml_node description = rdf.append_child("rdf:Description");
  description.append_attribute("rdf:about") = "";
  description.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
  description.append_attribute("xmlns:veyra") = "http://ns.veyra.example/link/1.0/";
  description.append_attribute("veyra:application") = project.application.c_str();
  // The temporary string lives until the end of the statement, and pugixml copies the value.
  description.append_attribute("veyra:sourceID") = source.id.AsStdString().c_str();
  description.append_attribute("veyra:duration") = Fraction(source.duration).c_str();
  description.append_attribute("veyra:frameRate") = Fraction(source.frameRate).c_str();
  description.append_attribute("veyra:spanStart") = Fraction(start).c_str();
  description.append_attribute("veyra:spanLength") = Fraction(length).c_str();
  // The chained calls leave title at the innermost element, which takes the language and the text.
  pugi::xml_node title = description.append_child("dc:title").append_child("rdf:Alt").append_child("rdf:li");
  title.append_attribute("xml:lang") = "x-default";
  title.text() = source.name.c_str();
  std::ostringstream out;
  // Raw format adds no indentation or line breaks, and the XML declaration is left out.
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

}  // namespace veyra::renderserver
