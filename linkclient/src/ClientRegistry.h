#pragma once
// The live connections of the link client, for LinkClient::Shutdown. Thread-safe.
#include <memory>

namespace veyra {

class Connection;

void RegisterConnection(const std::shared_ptr<Connection>& connection);
// Closes every live connection with kConnectionStatus_ClientShutDown and stops the
// in-process engine.
void ShutdownAllConnections();

}  // namespace veyra
