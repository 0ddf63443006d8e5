#include "InProcessTransport.h"

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

#include "LibraryLocation.h"
#include "linkwire/Operations.h"
#include "nuvcore/debug/Trace.h"

namespace veyra {
namespace {

// Re-encodes every message that passes, as the socket would.
class RoundTripSink : public wire::MessageSink {
 public:
  explicit RoundTripSink(std::shared_ptr<wire::MessageSink> target) : mTarget(std::move(target)) {}
  void Deliver(wire::Message message) override {
    const std::string text = wire::EncodeMessage(message);
    wire::Message decoded;
    try {
      // Encoding comes first, while the message still holds its descriptors; they then travel
      // beside the text.
      decoded = wire::DecodeMessage(text, std::move(message.descriptors));
    } catch (const std::exception& error) {
      // A message that does not survive the wire breaks the connection, as a socket would.
      mTarget->Fail(error.what());
      return;
    }
    mTarget->Deliver(std::move(decoded));
  }
  void Fail(const std::string& reason) override { mTarget->Fail(reason); }

 private:
  std::shared_ptr<wire::MessageSink> mTarget;
};

// Whether the engine library was loaded already (once per process).
struct LoadState {
  std::mutex mutex;
  bool tried = false;
};

LoadState& Loading() {
  static LoadState state;
  return state;
}

// Loads the engine library, which registers its engine while it loads. The library
// stays loaded for the life of the process.
void LoadEngineLibrary() {
  static constexpr const char* kName = "libveyrarenderserver.so";
  const std::string besideUs = LinkLibraryFolder() + kName;
  if (::dlopen(besideUs.c_str(), RTLD_NOW | RTLD_GLOBAL)) return;
  if (::dlopen(kName, RTLD_NOW | RTLD_GLOBAL)) return;
  nuvcore::debug::TraceLine("VeyraLink", 0, std::string("cannot load the in-process render server: ") + ::dlerror());
}

std::shared_ptr<wire::ServerEngine> RegisteredEngine() {
  if (auto server = wire::RegisteredInProcessEngine()) return server;
  auto& loading = Loading();
  {
    std::lock_guard lock(loading.mutex);
    if (loading.tried) return wire::RegisteredInProcessEngine();
    loading.tried = true;
  }
  LoadEngineLibrary();
  return wire::RegisteredInProcessEngine();
}

// Delivers a message without an answer while the connection is open; what cannot be
// delivered is dropped (the connection is closing, or memory ran short). Called where a
// block's last holder lets go of it too: nothing escapes.
template <class Notice>
void DeliverNotice(const std::weak_ptr<wire::MessageSink>& toServer, const typename Notice::Body& body) noexcept {
  const auto sink = toServer.lock();
  if (!sink) return;
  try {
    sink->Deliver(wire::NoticeMessage<Notice>(body));
  } catch (const std::exception&) {
    // The engine went: what it lent goes with it.
  }
}

}  // namespace

InProcessTransport::InProcessTransport(std::shared_ptr<wire::MessageSink> toServer) : mToServer(std::move(toServer)) {
  const std::weak_ptr<wire::MessageSink> weak = mToServer;
  mBlocks.SetReturnBlock([weak](std::uint64_t id, bool mapped) { DeliverNotice<wire::ReturnBlock>(weak, {id, !mapped}); });
  mIdleRelease = xlane::IdleBlockRelease::Subscribe([weak] { DeliverNotice<wire::ReleaseIdleBlocks>(weak, {}); });
}

std::unique_ptr<InProcessTransport> InProcessTransport::Open(std::shared_ptr<wire::MessageSink> toClient) {
  const auto server = RegisteredEngine();
  if (!server) throw std::runtime_error("no in-process render server is available (libveyrarenderserver.so)");
  auto toServer = server->Open(std::make_shared<RoundTripSink>(std::move(toClient)));
  if (!toServer) throw std::runtime_error("the in-process render server refused the connection");
  return std::make_unique<InProcessTransport>(std::make_shared<RoundTripSink>(std::move(toServer)));
}

void InProcessTransport::Send(wire::Message message) {
  std::shared_ptr<wire::MessageSink> target;
  {
    std::lock_guard lock(mMutex);
    // Copied under the lock and called without it, so a long Deliver does not hold up Close, and
    // the sink outlives a Close that comes meanwhile.
    target = mToServer;
  }
  if (!target) throw std::runtime_error("the connection to the render server is closed");
  target->Deliver(std::move(message));
}

void InProcessTransport::Close() {
  // Declared before the lock, so it is destroyed after the unlock: if this is the last share, the
  // sink's destructor runs with the mutex free. A second Close finds null and changes nothing.
  std::shared_ptr<wire::MessageSink> target;
  std::lock_guard lock(mMutex);
  target.swap(mToServer);
}

void InProcessTransport::InitializeState() {
  Loading();
  wire::RegisteredInProcessEngine();
}

void InProcessTransport::ShutdownEngine() {
  if (const auto server = wire::RegisteredInProcessEngine()) server->Shutdown();
}

}  // namespace veyra
