// Importing chosen items of a Splica project into a host project.
#include "VeyraMedia/ProjectItemsExport.h"
#include "link/ProjectItemImport.h"
#include "link/ProjectItemsFetch.h"

namespace VeyraMedia {

Zyl::ResultCode GetProjectItemsFromProject(const nuvcore::utility::UTF16String path,
                                           const std::vector<nuvcore::utility::Guid> guids,
                                           Hulm::ProjectItemVector& items) {
  nuvcore::utility::UTF8String xml;
  if (Zyl::Failed(FetchProjectItemsXML(path, guids, xml))) return Zyl::kResult_Failure;
  return ImportProjectItems(xml, path, items);
}

}  // namespace VeyraMedia
