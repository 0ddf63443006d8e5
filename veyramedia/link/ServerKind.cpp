/*
 * Sorts a linked clip's path into a server kind and turns the host kind number into the connection
 * type used when a server is created. The importable-file-type helpers are asked first; the
 * extension is compared only when none of them claims the path. Nothing is kept between calls.
 */
#include "link/ServerKind.h"

#include "Ketl/ImportableFileTypeUtils.h"
#include "Zyl/PathUtils.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

namespace {

constexpr std::int32_t kHostKindAlternateConnection = 8;

bool HasExtension(std::u16string_view path, std::u16string_view extension) {
  using nuvcore::utility::FoldCase;
  // Both sides are folded, so ".RZD" matches u".rzd"; the extension passed in must carry its dot.
  return FoldCase(Zyl::PathUtils::GetExtensionPart(path)) == FoldCase(extension);
}

}  // namespace

ServerKind ServerKindForPath(std::u16string_view path) {
  using Ketl::ImportableFileTypeUtils;
  if (ImportableFileTypeUtils::IsVitrelProject(path)) return ServerKind::kVitrel;
  if (ImportableFileTypeUtils::IsSplicaProject(path)) return ServerKind::kSplica;
  if (ImportableFileTypeUtils::IsFCPProject(path)) return ServerKind::kFinalCutPro;
  if (HasExtension(path, u".rzd")) return ServerKind::kRastel;
  if (HasExtension(path, u".qmcat")) return ServerKind::kGlimra;
  return ServerKind::kNone;
}

veyra::ServerConnectionType ConnectionTypeForHostKind(std::int32_t hostKind) {
  return hostKind == kHostKindAlternateConnection ? veyra::kServerConnectionType_AlternateLocal
                                                  : veyra::kServerConnectionType_Local;
}


}  // namespace VeyraMedia
