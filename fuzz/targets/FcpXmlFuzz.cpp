// The Final Cut Pro 7 XML reader on any text.
#include "ProjectContract.h"
#include "veyra/renderserver/FcpXmlReader.h"

// The application is checked only when the read gave a model; a result without one has nothing to
// compare and is left to the shared contract check.
VEYRA_FUZZ_TARGET(FcpXml) {
  const std::string path = "/fuzz/cut.xml";
  veyra::renderserver::ProjectReadResult result;
  veyra::fuzz::Refused("ParseFcpXml", [&] { result = veyra::renderserver::ParseFcpXml(veyra::fuzz::AsText(input), path); });
  veyra::fuzz::ExpectProjectReadContract(result, path);
  if (result.model) veyra::fuzz::Expect(result.model->application == "Splica", "Final Cut Pro XML read as another application");
}
