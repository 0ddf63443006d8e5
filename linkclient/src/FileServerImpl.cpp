/*
 * Opens a file through the render server and turns the reply into a source with its name, count
 * and application. Failures of the call, a vanished connection and a malformed reply all reach the
 * host as a status through the same single callback.
 */
#include "FileServerImpl.h"

#include "Completions.h"
#include "SourceImpl.h"

namespace veyra {

void FileServerImpl::OpenFile(OpenFileCallback callback, const nuvcore::filesupport::File& file) {
  // Captured weakly, so that a call waiting for its answer does not itself keep the connection
  // alive.
  const std::weak_ptr<Connection> weak = mRemote.GetConnection();
  const std::string path = nuvcore::utility::ToStdString(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(file.FullPath()))));
  mRemote.Call<wire::OpenFile>({.path = path}, [callback = std::move(callback), weak](Answer answer) {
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
          const wire::OpenFileReply reply = wire::OpenFileReply::FromVariant(answer.body);
          name = nuvcore::utility::ToUTF16(reply.name);
          count = reply.count;
          application = nuvcore::utility::ToUTF16(reply.application);
          // Built last: if this throws, the name, count and application are already filled in, and
          // only the status and the empty source tell the host of the failure.
          source = SourceImpl::FromReply(connection, reply.source);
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
