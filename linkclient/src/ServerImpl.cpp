#include "ServerImpl.h"

#include "Completions.h"
#include "ProjectImpl.h"
#include "SourceImpl.h"
#include "linkwire/Protocol.h"
#include "linkwire/Values.h"

namespace veyra {

namespace ns = nuvcore::serialization;

ServerImpl::ServerImpl(std::shared_ptr<Connection> connection, std::uint64_t handle) : mRemote(std::move(connection), handle) {
  mRemote.GetConnection()->SetProgressReceiver(handle, mRemote.Token(), mProgress);
}

ServerImpl::~ServerImpl() { mRemote.GetConnection()->RemoveProgressReceiver(mRemote.Handle(), mRemote.Token()); }

void ServerImpl::OpenProject(ProjectCallback callback, const nuvcore::filesupport::File& file) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"path", ns::MakeText(std::u8string_view(nuvcore::utility::View(nuvcore::utility::UTF16to8(nuvcore::utility::View(file.FullPath()))))));
  mRemote.Call(Operation::OpenProject, wire::kOpOpenProject, body,
               ObjectCompletion<Project>(std::move(callback), mRemote.GetConnection(),
                                         [file](const std::shared_ptr<Connection>& connection, const ns::Variant& answer) {
                                           return boost::shared_ptr<Project>(new ProjectImpl(connection, HandleInAnswer(answer), file));
                                         }));
}

void ServerImpl::OpenUbiqaAsset(SourceCallback callback, const UbiqaAssetRequestInfo& request) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"asset", wire::AssetRequestToVariant(request));
  mRemote.Call(Operation::OpenUbiqaAsset, wire::kOpOpenUbiqaAsset, body,
               ObjectCompletion<Source>(std::move(callback), mRemote.GetConnection(), &SourceImpl::FromAnswer));
}

void ServerImpl::SetProgressCallback(ProgressCallback callback) { mProgress->SetCallback(std::move(callback)); }

}  // namespace veyra
