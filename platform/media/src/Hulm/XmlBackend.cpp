/*
 * Turns items XML into a project in two steps: the whole text is read into a plain document, and
 * only then is the project built from it. Both kinds of refusal go through one helper, which
 * traces the message, clears the object and wraps the same message in a report.
 */
#include "XmlBackend.h"

#include <string>

#include "ProjectItemsXmlReader.h"
#include "ReadReport.h"
#include "XmlProject.h"
#include "nuvcore/debug/Trace.h"

namespace Hulm {

namespace {

Zyl::ResultCode Refuse(Zyl::ResultCode code, const std::string& message, Zyl::InterfaceRef<ZylUnknown>& outObject,
                       Zyl::InterfaceRef<ZylUnknown>& outReport) {
  nuvcore::debug::TraceLine("Hulm", 0, message);
  outObject.Reset();
  outReport = ReadReport::Create(nuvcore::utility::ToUTF8String(message));
  return code;
}

}  // namespace

Zyl::InterfaceRef<IBackend> XmlBackend::Create() { return Zyl::InterfaceRef<IBackend>(new XmlBackend()); }

Zyl::ResultCode XmlBackend::CreateObjectFromXML(const nuvcore::utility::UTF8String& xml,
                                                const nuvcore::utility::ImmutableString& typeName,
                                                Zyl::InterfaceRef<ZylUnknown>& outObject,
                                                Zyl::InterfaceRef<ZylUnknown>& outReport) {
  // Exact, case-sensitive match made before any parsing, so "project" is refused whatever the XML
  // holds.
  if (typeName.View() != u"Project") {
    return Refuse(Zyl::kResult_NotSupported, "the back-end makes no objects of type \"" + typeName.ToStdString() + "\"",
                  outObject, outReport);
  }
  // Only ProjectItemsXmlError becomes a refusal; another exception would pass on to the caller.
  try {
    const ProjectItemsDocument document = ProjectItemsXmlReader::Read(nuvcore::utility::View(xml));
    outObject = XmlProject::Create(document, GetStationID());
    // Clears a report left from an earlier call, so success never comes with one.
    outReport.Reset();
    return Zyl::kResult_Success;
  } catch (const ProjectItemsXmlError& error) {
    return Refuse(Zyl::kResult_Failure, error.what(), outObject, outReport);
  }
}

}  // namespace Hulm
