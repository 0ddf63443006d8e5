#pragma once
// A project opened on a render server (Server::OpenProject). Thread-safe; every
// asynchronous operation calls back exactly once, on a link-client thread, also on
// failure. Destroying the project answers its calls in flight with
// kConnectionStatus_ObjectDestroyed; sources found through it stay usable.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <vector>

#include "linkwire/ConnectionStatus.h"
#include "nuvcore/filesupport/File.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/Source.h"

namespace veyra {

class Project {
 public:
  using SourceCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<Source>)>;
  using BoolCallback = boost::function<void(ConnectionStatus, bool)>;
  using XMLCallback = boost::function<void(ConnectionStatus, nuvcore::utility::UTF8String)>;

  virtual ~Project() = default;

  // Finds a source by identifier. The server re-reads the project file first when it
  // changed on disk, so the answer reflects edits and deletions. Any thread.
  virtual void GetSource(SourceCallback callback, nuvcore::utility::Guid sourceID) = 0;
  // Whether any source of the project links the item. Any thread.
  virtual void IsSourceLinked(BoolCallback callback, nuvcore::utility::Guid itemID) = 0;
  // The project's items as XML (format in docs/link-project-format.md), the given
  // items marked for import. Any thread.
  virtual void GetItemsAsXML(XMLCallback callback, std::vector<nuvcore::utility::Guid> itemIDs) = 0;
  // The project file as opened. Never blocks; any thread.
  virtual nuvcore::filesupport::File GetFile() const = 0;
};

}  // namespace veyra
