/*
 * Judges a path, or the path of a link source's parent project, by its file type; both link-source
 * tests go through IsEditorProject.
 */
#include "requests/RequestTargets.h"

#include "Ketl/ImportableFileTypeUtils.h"

namespace VeyraMedia {

bool IsEditorProject(std::u16string_view path) { return Ketl::ImportableFileTypeUtils::IsSplicaProject(path); }

bool ParentIsEditorProject(const veyra::Source& linkSource) {
  return IsEditorProject(nuvcore::utility::View(linkSource.GetParentProjectFile().FullPath()));
}

bool ParentIsEditorOrFCPProject(const veyra::Source& linkSource) {
  const nuvcore::utility::UTF16String path = linkSource.GetParentProjectFile().FullPath();
  // The Final Cut Pro test, which reads the file, runs only when the first one fails.
  return IsEditorProject(nuvcore::utility::View(path)) ||
         Ketl::ImportableFileTypeUtils::IsFCPProject(nuvcore::utility::View(path));
}

}  // namespace VeyraMedia
