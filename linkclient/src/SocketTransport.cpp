/*
 * Passes one connection's calls to the shared link under its channel number, until it is closed.
 */
#include "SocketTransport.h"

#include <stdexcept>

#include "SocketLink.h"

namespace veyra {

SocketTransport::~SocketTransport() { Close(); }

void SocketTransport::Send(wire::Message message) {
  if (mClosed.load(std::memory_order_acquire)) throw std::runtime_error("the connection to the render server is closed");
  mLink->Send(mChannel, message);
}

BlockMap& SocketTransport::Blocks() { return mLink->Blocks(); }

void SocketTransport::Close() {
  // The exchange lets one caller through, so the destructor after an explicit Close does nothing.
  if (mClosed.exchange(true, std::memory_order_acq_rel)) return;
  mLink->CloseChannel(mChannel);
}

}  // namespace veyra
