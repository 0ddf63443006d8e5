#pragma once
// The items of a project as XML for the host's project import (the format is in
// docs/link-project-format.md, "Items XML"). Pure; thread-safe.
#include <string>
#include <vector>

#include "nuvcore/utility/Guid.h"
#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

// Every source is an item, numbered from 1 in file order; the items whose identifiers
// are given are marked for import.
std::string WriteItemsXml(const ProjectModel& project, const std::vector<nuvcore::utility::Guid>& marked);

}  // namespace veyra::renderserver
