// The link project JSON reader on any text.
#include "ProjectContract.h"
#include "renderserver/ProjectFileReader.h"

VEYRA_FUZZ_TARGET(ProjectJson) {
  const std::string path = "/fuzz/project.splx";
  veyra::renderserver::ProjectReadResult result;
  veyra::fuzz::Refused("ParseProjectJSON", [&] { result = veyra::renderserver::ParseProjectJSON(veyra::fuzz::AsText(input), path); });
  veyra::fuzz::ExpectProjectReadContract(result, path);
}
