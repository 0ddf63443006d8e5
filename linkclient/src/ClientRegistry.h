#pragma once
// The live connections of the link client, for LinkClient::Shutdown. Thread-safe.
#include <memory>
#include <string>

namespace veyra {

class Connection;

// Registering a connection also clears the reason the previous attempt failed.
void RegisterConnection(const std::shared_ptr<Connection>& connection);
void RecordConnectionFailure(const std::string& reason);
// Closes every live connection with kConnectionStatus_ClientShutDown and stops the
// in-process engine.
void ShutdownAllConnections();

}  // namespace veyra
