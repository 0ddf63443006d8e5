#include "Transport.h"

#include <cstdlib>
#include <stdexcept>

#include "InProcessTransport.h"
#include "SocketLinks.h"
#include "SpawnedServer.h"
#include "nuvcore/utility/NearestNames.h"

namespace veyra {
namespace {

constexpr std::string_view kSocketPrefix = "socket:";

std::unique_ptr<Transport> OpenSpawned(std::shared_ptr<wire::MessageSink> toClient) {
  const std::string path = SpawnedServer::Instance().Ensure();
  try {
    return SocketLinks::Instance().OpenChannel(path, toClient);
  } catch (const std::exception&) {
    // The server may have just died (its listening socket is gone before its process);
    // once it is gone, a new one is started.
    if (!SpawnedServer::Instance().WaitGone()) throw;
  }
  return SocketLinks::Instance().OpenChannel(SpawnedServer::Instance().Ensure(), std::move(toClient));
}

}  // namespace

std::string ConfiguredTransportName() {
  const char* name = std::getenv("VEYRA_LINK");
  return name && *name ? std::string(name) : std::string("spawn");
}

// The one place that knows the accepted VEYRA_LINK values and answers one it does not know.
std::string TransportSettingError(const std::string& name) {
  if (name == "inproc" || name == "spawn") return {};
  if (name.rfind(kSocketPrefix, 0) == 0 && name.size() > kSocketPrefix.size()) return {};
  const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(name, {"inproc", "spawn", "socket:PATH"}));
  return "VEYRA_LINK=" + name + " is not a link transport; VEYRA_LINK accepts inproc, spawn (the default) or socket:PATH" +
         (guess.empty() ? "" : " (" + guess + ")");
}

std::unique_ptr<Transport> OpenTransport(std::shared_ptr<wire::MessageSink> toClient) {
  const std::string name = ConfiguredTransportName();
  if (const std::string error = TransportSettingError(name); !error.empty()) throw std::runtime_error(error);
  if (name == "inproc") return InProcessTransport::Open(std::move(toClient));
  if (name == "spawn") return OpenSpawned(std::move(toClient));
  return SocketLinks::Instance().OpenChannel(name.substr(kSocketPrefix.size()), std::move(toClient), true);
}

}  // namespace veyra
