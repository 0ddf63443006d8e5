/*
 * Looks up applications and project file kinds in two constant tables, so the pointers and spans
 * handed out stay valid while the program runs.
 */
#include "renderserver/Applications.h"

#include <array>
#include <cctype>

namespace veyra::renderserver {
namespace {

constexpr std::array<Application, 4> kApplications = {{
    {"Vitrel", "composition", true},
    {"Splica", "sequence", false},
    {"Rastel", "document", false},
    {"Glimra", "catalog item", false},
}};

// Extensions are lower case with their dot, the form LowerExtension returns, because lookups
// compare exactly.
constexpr std::array<ProjectFileKind, 6> kFileKinds = {{
    {".vtp", "Vitrel", "a Vitrel project", false, false},
    {".vtpx", "Vitrel", "a Vitrel project", false, false},
    {".splx", "Splica", "a Splica project", false, false},
    {".rzd", "Rastel", "a Rastel document", false, true},
    {".qmcat", "Glimra", "a Glimra catalog", false, false},
    {".xml", "Splica", "a Final Cut Pro XML document", true, true},
}};

}  // namespace

std::span<const Application> Applications() { return kApplications; }

std::span<const ProjectFileKind> ProjectFileKinds() { return kFileKinds; }

const Application* FindApplication(std::string_view name) {
  for (const auto& application : kApplications)
    if (application.name == name) return &application;
  return nullptr;
}

// Null for an unknown extension; ".VTP" and "vtp" both miss.
const ProjectFileKind* FindProjectFileKind(std::string_view lowerExtension) {
  for (const auto& kind : kFileKinds)
    if (kind.extension == lowerExtension) return &kind;
  return nullptr;
}

// One matching kind is enough, since an application may have several.
bool HasFileServer(std::string_view application) {
  for (const auto& kind : kFileKinds)
    if (kind.application == application && kind.throughFileServer) return true;
  return false;
}

std::string ApplicationNamesText() {
  std::string text;
  for (std::size_t i = 0; i < kApplications.size(); ++i) {
    // The last name gets " or ": "Vitrel, Splica, Rastel or Glimra".
    if (i > 0) text += i + 1 == kApplications.size() ? " or " : ", ";
    text += kApplications[i].name;
  }
  return text;
}

std::string LowerExtension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/a.b/clip" has no extension, not
  // ".b/clip".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string extension(path.substr(dot));
  // std::tolower is undefined for negative values other than EOF, which non-ASCII bytes become
  // where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace veyra::renderserver
