#pragma once
// Answers the named requests of the Splica render server from a source's project
// data: maximum render quality, caption data, still ranges, accelerated-renderer
// timeline data and smart-render segments. A request is {"method": name, "params":
// [file, identifier, ...]}; the file and identifier must name the source. Replies are
// {"value": ...} in the request encodings (times {"ticks"}, pixel formats {"fourcc",
// "properties"}). Pure; thread-safe.
#include <cstdint>
#include <string>

#include "nuvcore/serialization/Variant.h"
#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

struct NamedRequestResult {
  std::int32_t status = 0;
  std::string error;                         // on failure
  nuvcore::serialization::Variant reply;     // on success: an object with "value"
};

NamedRequestResult AnswerNamedRequest(const ProjectModel& project, const SourceModel& source,
                                      const nuvcore::serialization::Variant& request);

}  // namespace veyra::renderserver
