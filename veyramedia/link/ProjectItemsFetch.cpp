/*
 * Fetches the items XML of one project from a Splica server in three blocking steps: create the
 * server, connect and open the project, ask for the items. Connecting and opening form one wait,
 * because the Connect callback passes its completion on to OpenProject. Each step needs the object
 * that the step before it delivered, so a failure ends the call there, with the output text
 * unwritten.
 */
#include "link/ProjectItemsFetch.h"

#include <exception>

#include "host/TraceLine.h"
#include "link/ReusedCallGate.h"
#include "nuvcore/filesupport/File.h"
#include "veyra/SplicaServer.h"

namespace VeyraMedia {

namespace {

using ProjectCompletion = CallCompletion<boost::shared_ptr<veyra::Project>>;

// The callback of Connect: on a session, opens the project with the same completion
// and leaves the gate to the project's answer; otherwise fails at once. The session
// is held until the project has answered, since a destroyed session answers its calls
// in flight with a failure.
auto OpenProjectOnConnect(ProjectCompletion completion, nuvcore::filesupport::File file) {
  return [completion = std::move(completion), file = std::move(file)](veyra::ConnectionStatus status,
                                                                     boost::shared_ptr<veyra::Server> session) {
    if (status != veyra::kConnectionStatus_Success || !session) {
      completion.Fail();
      return;
    }
    try {
      // The callback captures a copy of the completion, since the catch blocks below still need
      // the original.
      session->OpenProject(
          [completion, session](veyra::ConnectionStatus opened, boost::shared_ptr<veyra::Project> project) {
            // Tested before the call, since the order in which arguments are evaluated is not
            // fixed and the move could empty the pointer first.
            const bool ok = opened == veyra::kConnectionStatus_Success && project;
            completion.Finish(ok, std::move(project));
          },
          file);
    } catch (const std::exception& error) {
      VEYRA_TRACE_LINE(0, "Opening the project for item import threw: ", error.what());
      // If the project callback has already answered, this Fail does nothing: the first answer
      // among the copies wins.
      completion.Fail();
    } catch (...) {
      VEYRA_TRACE_LINE(0, "Opening the project for item import threw ", "a non-standard exception");
      completion.Fail();
    }
  };
}

}  // namespace

Zyl::ResultCode FetchProjectItemsXML(const nuvcore::utility::UTF16String& path,
                                     const std::vector<nuvcore::utility::Guid>& guids,
                                     nuvcore::utility::UTF8String& outXML) {
  const nuvcore::filesupport::File file(path);
  ReusedCallGate gate;
  boost::shared_ptr<veyra::SplicaServer> server;
  const Zyl::ResultCode created = gate.CallForPointer(
      [](auto holder) { veyra::SplicaServer::CreateVeyraServer(holder, veyra::kServerConnectionType_Local); }, server);
  if (Zyl::Failed(created)) return Zyl::kResult_Failure;

  boost::shared_ptr<veyra::Project> project;
  const Zyl::ResultCode opened = gate.CallAndWait(
      [&](ProjectCompletion completion) {
        server->Connect(OpenProjectOnConnect(std::move(completion), file), veyra::kServerConnectionType_AsCreated);
      },
      project);
  if (Zyl::Failed(opened)) return Zyl::kResult_Failure;

  nuvcore::utility::UTF8String xml;
  const Zyl::ResultCode listed = gate.CallForValue([&](auto holder) { project->GetItemsAsXML(holder, guids); }, xml);
  // An empty text fails even when the server reported success, and the output is assigned only
  // past this check.
  if (Zyl::Failed(listed) || xml.empty()) return Zyl::kResult_Failure;
  outXML = std::move(xml);
  return Zyl::kResult_Success;
}

}  // namespace VeyraMedia
