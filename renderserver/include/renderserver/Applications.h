#pragma once
// The applications whose projects the render server serves, and the project files it
// knows by extension: one table that the server's handlers, the project readers and
// the documentation's examples (checked by a test) all go by. Constant data; any thread.
#include <span>
#include <string>
#include <string_view>

namespace veyra::renderserver {

struct Application {
  std::string_view name;         // as project files and the link client's servers name it: "Splica"
  std::string_view itemKind;     // what its items are called when a project does not say: "sequence"
  bool opensRemoteAssets;        // its sessions open remote assets (OpenUbiqaAsset)
};

struct ProjectFileKind {
  std::string_view extension;    // lower case, with its dot: ".splx"
  std::string_view application;  // the application that owns such files
  std::string_view description;  // for errors: "a Splica project"
  bool finalCutXml;              // the content is Final Cut Pro 7 XML, not a JSON link project
  bool throughFileServer;        // opened by the application's file server (OpenFile), not OpenProject
};

std::span<const Application> Applications();
std::span<const ProjectFileKind> ProjectFileKinds();
// Nothing for a name or extension not in the table; names compare exactly.
const Application* FindApplication(std::string_view name);
const ProjectFileKind* FindProjectFileKind(std::string_view lowerExtension);
// Whether the application's servers have a file server (it owns a file kind opened through one).
bool HasFileServer(std::string_view application);
// "Vitrel, Splica, Rastel or Glimra", for errors.
std::string ApplicationNamesText();
// The extension of the path's last component, lower case, with its dot; empty when none.
std::string LowerExtension(std::string_view path);

}  // namespace veyra::renderserver
