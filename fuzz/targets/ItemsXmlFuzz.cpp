// The host back-end's items XML reader on any text, through its door
// (Hulm/IBackend.h): success makes a project and empties the report; a failure answers
// kResult_Failure, empties the object and gives a report with a sentence saying why;
// nothing raises.
#include "FuzzTarget.h"
#include "Hulm/Backend.h"
#include "Hulm/IProject.h"
#include "Hulm/IReadReport.h"
#include "Zyl/Results.h"

VEYRA_FUZZ_TARGET(ItemsXml) {
  using veyra::fuzz::Expect;
  const std::string_view text = veyra::fuzz::AsText(input);
  const nuvcore::utility::UTF8String xml(reinterpret_cast<const char8_t*>(text.data()), text.size());
  const auto backend = Hulm::GetBackend();
  Expect(static_cast<bool>(backend), "no back-end");
  Zyl::InterfaceRef<ZylUnknown> object;
  Zyl::InterfaceRef<ZylUnknown> report;
  Zyl::ResultCode code = Zyl::kResult_Success;
  veyra::fuzz::Refused("CreateObjectFromXML", [&] {
    code = backend->CreateObjectFromXML(xml, nuvcore::utility::ImmutableString::CreateStatic("Project"), object, report);
  });
  if (code == Zyl::kResult_Success) {
    Expect(object && object.Query<Hulm::IProject>() && !report, "a success without a project, or with a report");
    Expect(static_cast<bool>(object.Query<Hulm::IProject>()->GetRootItem()), "a project without a root item");
    return;
  }
  Expect(code == Zyl::kResult_Failure, "a failure answered another code than kResult_Failure");
  Expect(!object, "a failure that made an object");
  const auto read = report.Query<Hulm::IReadReport>();
  Expect(read && !read->GetMessage().empty(), "a failure without a report saying why");
}
