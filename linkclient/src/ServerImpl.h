#pragma once
// The client's server session: opens projects and remote assets, and receives the
// session's progress reports. Thread-safe.
#include <memory>

#include "ProgressReceiver.h"
#include "RemoteObject.h"
#include "veyra/Server.h"

namespace veyra {

class ServerImpl : public Server {
 public:
  ServerImpl(std::shared_ptr<Connection> connection, std::uint64_t handle);
  ~ServerImpl() override;

  void OpenProject(ProjectCallback callback, const nuvcore::filesupport::File& file) override;
  void OpenUbiqaAsset(SourceCallback callback, const UbiqaAssetRequestInfo& request) override;
  void SetProgressCallback(ProgressCallback callback) override;

 private:
  RemoteObject mRemote;
  std::shared_ptr<ProgressReceiver> mProgress = std::make_shared<ProgressReceiver>();
};

}  // namespace veyra
