#pragma once
// A file server: opens a single file (a Rastel document, a Final Cut Pro 7 XML
// sequence) as a source without a project. Thread-safe; one callback per call, on a
// link-client thread; destroying it answers calls in flight with kConnectionStatus_ObjectDestroyed.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "linkwire/ConnectionStatus.h"
#include "nuvcore/filesupport/File.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/Source.h"

namespace veyra {

class FileServer {
 public:
  // Status, the file's first source, that source's name, the number of sources in the
  // file, and the application that owns the file ("Rastel", "Splica").
  using OpenFileCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<Source>, nuvcore::utility::UTF16String,
                                                std::int32_t, nuvcore::utility::UTF16String)>;

  virtual ~FileServer() = default;

  // Opens the file; its first source is answered. Any thread.
  virtual void OpenFile(OpenFileCallback callback, const nuvcore::filesupport::File& file) = 0;
};

}  // namespace veyra
