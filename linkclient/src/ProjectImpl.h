/*
 * Answers the project's file from a copy held here and sends the other requests to the server
 * through a remote object.
 */
#pragma once
// The client's project. Thread-safe.
#include "RemoteObject.h"
#include "veyra/Project.h"

namespace veyra {

class ProjectImpl : public Project {
 public:
  ProjectImpl(std::shared_ptr<Connection> connection, std::uint64_t handle, nuvcore::filesupport::File file)
      : mRemote(std::move(connection), handle), mFile(std::move(file)) {}

  void GetSource(SourceCallback callback, nuvcore::utility::Guid sourceID) override;
  void IsSourceLinked(BoolCallback callback, nuvcore::utility::Guid itemID) override;
  void GetItemsAsXML(XMLCallback callback, std::vector<nuvcore::utility::Guid> itemIDs) override;
  nuvcore::filesupport::File GetFile() const override { return mFile; }

 private:
  RemoteObject mRemote;
  // Not changed after construction, so GetFile can read it from several threads without a lock or
  // a request.
  const nuvcore::filesupport::File mFile;
};

}  // namespace veyra
