#include "Ketl/ImportableFileTypeUtils.h"

#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <vector>

#include "nuvcore/utility/Strings.h"

namespace Ketl {
namespace {

// The extension with its point, folded to lower case; empty when the last path
// component has no point.
nuvcore::utility::UTF16String FoldedExtension(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return nuvcore::utility::FoldCase(name.substr(dot));
}

bool HasExtension(std::u16string_view path, std::u16string_view extension) {
  return nuvcore::utility::View(FoldedExtension(path)) == extension;
}

// Up to `limit` bytes from the start of the file; nothing when it cannot be read.
std::vector<char> ReadPrefix(std::u16string_view path, std::size_t limit) {
  std::ifstream in(nuvcore::utility::ToStdString(path), std::ios::binary);
  if (!in) return {};
  std::vector<char> bytes(limit);
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

bool ImportableFileTypeUtils::IsVitrelProject(std::u16string_view path) {
  return HasExtension(path, u".vtp") || HasExtension(path, u".vtpx");
}

bool ImportableFileTypeUtils::IsSplicaProject(std::u16string_view path) { return HasExtension(path, u".splx"); }

bool ImportableFileTypeUtils::IsFCPProject(std::u16string_view path) {
  if (!HasExtension(path, u".xml")) return false;
  const std::vector<char> bytes = ReadPrefix(path, kFCPSniffBytes);
  return IsFCPDocument(std::string_view(bytes.data(), bytes.size()));
}

bool ImportableFileTypeUtils::IsFCPDocument(std::string_view bytes) {
  bytes = bytes.substr(0, kFCPSniffBytes);
  if (bytes.empty()) return false;
  pugi::xml_document document;
  // The parse result is not looked at: a document cut or damaged after the root's start
  // tag leaves the tree parsed so far, root element included.
  document.load_buffer(bytes.data(), bytes.size(), pugi::parse_minimal, pugi::encoding_auto);
  const pugi::xml_node root = document.document_element();
  return root && std::strcmp(root.name(), "xmeml") == 0;
}

}  // namespace Ketl
