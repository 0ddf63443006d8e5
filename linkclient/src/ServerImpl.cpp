/*
 * Runs a server session: opening a project or remote asset becomes a remote call whose reply is
 * wrapped in a client object. Progress takes a separate path, from the connection to a receiver
 * registered for the session's lifetime, which passes it to the host's callback.
 */
#include "ServerImpl.h"

#include "Completions.h"
#include "ProjectImpl.h"
#include "SourceImpl.h"

namespace veyra {

ServerImpl::ServerImpl(std::shared_ptr<Connection> connection, std::uint64_t handle) : mRemote(std::move(connection), handle) {
  // Registered under both handle and token, the same pair the destructor uses to remove it.
  mRemote.GetConnection()->SetProgressReceiver(handle, mRemote.Token(), mProgress);
}

// Runs before mRemote is destroyed, so the receiver is gone from the connection before the
// session's handle is released.
ServerImpl::~ServerImpl() { mRemote.GetConnection()->RemoveProgressReceiver(mRemote.Handle(), mRemote.Token()); }

void ServerImpl::OpenProject(ProjectCallback callback, const nuvcore::filesupport::File& file) {
  mRemote.Call<wire::OpenProject>(
      {.path = nuvcore::utility::ToStdString(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(file.FullPath()))))},
      ObjectCompletion<wire::CreatedReply>(std::move(callback), mRemote.GetConnection(),
                                           [file](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
                                             // The file is captured by value, since the caller's
                                             // reference may no longer be valid when the answer
                                             // arrives.
                                             return boost::shared_ptr<Project>(new ProjectImpl(connection, reply.handle, file));
                                           }));
}

void ServerImpl::OpenUbiqaAsset(SourceCallback callback, const UbiqaAssetRequestInfo& request) {
  mRemote.Call<wire::OpenUbiqaAsset>({.asset = request}, ObjectCompletion<wire::SourceReply>(std::move(callback), mRemote.GetConnection(),
                                                                                              &SourceImpl::FromReply));
}

void ServerImpl::SetProgressCallback(ProgressCallback callback) { mProgress->SetCallback(std::move(callback)); }

}  // namespace veyra
