/*
 * Builds an XML document in memory from a project's sources and returns it as text. One pass over
 * the sources writes the items and collects the numbers of the marked ones, which then go on the
 * root element as a summary.
 */
#include "ItemsXml.h"

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

namespace veyra::renderserver {

namespace {

// A whole value drops its denominator: 25/1 is written "25", while 30000/1001 keeps both parts.
std::string Fraction(const nuvmediatypes::RatioTime& value) {
  return value.denominator() == 1 ? std::to_string(value.numerator())
                                  : std::to_string(value.numerator()) + "/" + std::to_string(value.denominator());
}

}  // namespace

std::string WriteItemsXml(const ProjectModel& project, const std::vector<nuvcore::utility::Guid>& marked) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = document.append_child("VeyraProjectItems");
  root.append_attribute("version") = 1;
  root.append_attribute("application") = project.application.c_str();
  root.append_attribute("path") = project.path.c_str();
  std::string markedIDs;
  for (std::size_t i = 0; i < project.sources.size(); ++i) {
    const SourceModel& source = project.sources[i];
    // A marked identifier that matches no source is ignored, and one given twice has no further
    // effect.
    const bool isMarked = std::find(marked.begin(), marked.end(), source.id) != marked.end();
    // Builds a space-separated list of item numbers, not identifiers: with the first and third
    // sources marked it is "1 3".
    if (isMarked) markedIDs += (markedIDs.empty() ? "" : " ") + std::to_string(i + 1);
    pugi::xml_node item = root.append_child("Item");
    item.append_attribute("itemID") = static_cast<long long>(i + 1);
    item.append_attribute("guid") = source.id.AsStdString().c_str();
    item.append_attribute("name") = source.name.c_str();
    item.append_attribute("kind") = source.kind.c_str();
    item.append_attribute("duration") = Fraction(source.duration).c_str();
    item.append_attribute("frameRate") = Fraction(source.frameRate).c_str();
    item.append_attribute("width") = source.width;
    item.append_attribute("height") = source.height;
    item.append_attribute("hasAudio") = source.hasAudio;
    item.append_attribute("markedForImport") = isMarked;
  }
  // Set after the loop, when the list is complete; it is present but empty when nothing is marked.
  root.append_attribute("markedForImport") = markedIDs.c_str();
  std::ostringstream out;
  document.save(out, "  ", pugi::format_default);
  return out.str();
}

}  // namespace veyra::renderserver
