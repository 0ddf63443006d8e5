#include "FileServerImpl.h"

#include "Completions.h"
#include "SourceImpl.h"
#include "linkwire/Protocol.h"

namespace veyra {

namespace ns = nuvcore::serialization;

void FileServerImpl::OpenFile(OpenFileCallback callback, const nuvcore::filesupport::File& file) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"path", ns::MakeText(std::u8string_view(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(file.FullPath()))))));
  const std::weak_ptr<Connection> weak = mRemote.GetConnection();
  mRemote.Call(Operation::OpenFile, wire::kOpOpenFile, body, [callback = std::move(callback), weak](Answer answer) {
    ConnectionStatus status = FailureStatus(answer);
    boost::shared_ptr<Source> source;
    nuvcore::utility::UTF16String name, application;
    std::int32_t count = 0;
    if (answer.Succeeded()) {
      const auto connection = weak.lock();
      if (!connection) {
        status = kConnectionStatus_ObjectDestroyed;
      } else {
        try {
          name = ns::GetTextInObject(answer.body, u8"name");
          count = ns::GetIntegerInObject<std::int32_t>(answer.body, u8"count");
          application = ns::GetTextInObject(answer.body, u8"application");
          source = SourceImpl::FromAnswer(connection, answer.body);
        } catch (const std::exception& error) {
          TraceLinkFailure(std::string("a malformed answer from the render server: ") + error.what());
          connection->Discard(answer);
          status = kConnectionStatus_TransportFailed;
        }
      }
    }
    if (callback) callback(status, source, name, count, application);
  });
}

}  // namespace veyra
