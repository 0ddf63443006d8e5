#pragma once
// A connected render server session (GenericServer::Connect). Thread-safe; one
// callback per call, on a link-client thread, also on failure; destroying the server
// answers its calls in flight with kConnectionStatus_ObjectDestroyed. Projects and
// sources opened through it stay usable after it is gone.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "linkwire/ConnectionStatus.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "nuvcore/filesupport/File.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/Project.h"
#include "veyra/Source.h"

namespace veyra {

class Server {
 public:
  using ProjectCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<Project>)>;
  using SourceCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<Source>)>;
  // A localisable text ("$$$/key=default ^0"), the fraction done (0 to 1, -1 unknown)
  // and the values for the text's placeholders.
  using ProgressCallback =
      boost::function<void(std::string, double, std::vector<nuvcore::utility::UTF16String>)>;

  virtual ~Server() = default;

  // Opens a link project of this server's application; progress reports come while it
  // opens. Any thread.
  virtual void OpenProject(ProjectCallback callback, const nuvcore::filesupport::File& file) = 0;
  // Opens a remote asset straight to its source (Vitrel servers). Any thread.
  virtual void OpenUbiqaAsset(SourceCallback callback, const UbiqaAssetRequestInfo& request) = 0;
  // Installs (or, with an empty function, removes) the receiver of progress reports;
  // it is called on link-client threads. Any thread.
  virtual void SetProgressCallback(ProgressCallback callback) = 0;
};

}  // namespace veyra
