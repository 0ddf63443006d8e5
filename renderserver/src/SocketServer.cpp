#include "renderserver/SocketServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SocketListener.h"
#include "SocketSession.h"
#include "linkwire/FramedSocket.h"

namespace veyra::renderserver {

class SocketServer::Impl {
 public:
  Impl(std::shared_ptr<wire::ServerEngine> engine, SocketServerOptions options)
      : engine(std::move(engine)), options(std::move(options)), listener(ListenAt(this->options.path)), wake(::eventfd(0, EFD_CLOEXEC)) {
    if (!wake.IsValid()) throw std::runtime_error(std::string("eventfd(): ") + std::strerror(errno));
    if (!this->options.peerUid) this->options.peerUid = [](int socket) { return wire::PeerUid(socket); };
  }

  void Run(const std::vector<int>& stopDescriptors) {
    std::vector<pollfd> watched = {{listener.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
    for (const int stop : stopDescriptors) watched.push_back({stop, POLLIN, 0});
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("poll(): ") + std::strerror(errno));
      }
      if (std::any_of(watched.begin() + 1, watched.end(), [](const pollfd& entry) { return entry.revents != 0; })) return;
      if (!watched[0].revents) continue;
      wire::UniqueFd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.IsValid()) continue;
      Admit(std::move(client));
    }
  }

  void Admit(wire::UniqueFd client) {
    const auto uid = options.peerUid(client.Get());
    std::string refusal;
    if (!uid) refusal = "the peer's credentials cannot be read";
    else if (*uid != ::geteuid())
      refusal = "the peer runs as user " + std::to_string(*uid) + ", this render server serves only user " + std::to_string(::geteuid());
    std::vector<std::unique_ptr<SocketSession>> finished;
    std::lock_guard lock(mutex);
    for (auto it = sessions.begin(); it != sessions.end();) {
      if (!(*it)->Finished()) {
        ++it;
        continue;
      }
      finished.push_back(std::move(*it));
      it = sessions.erase(it);
    }
    sessions.push_back(std::make_unique<SocketSession>(std::move(client), engine, std::move(refusal)));
  }

  void Stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake.Get(), &one, sizeof one);
  }

  void CloseAll() {
    std::vector<std::unique_ptr<SocketSession>> closing;
    {
      std::lock_guard lock(mutex);
      closing.swap(sessions);
    }
    for (const auto& session : closing) session->Shutdown();
    closing.clear();
  }

  const std::shared_ptr<wire::ServerEngine> engine;
  SocketServerOptions options;
  wire::UniqueFd listener;
  wire::UniqueFd wake;
  std::mutex mutex;
  std::vector<std::unique_ptr<SocketSession>> sessions;
  std::thread runner;
};

SocketServer::SocketServer(std::shared_ptr<wire::ServerEngine> engine, SocketServerOptions options)
    : mImpl(std::make_unique<Impl>(std::move(engine), std::move(options))) {}

SocketServer::~SocketServer() {
  Stop();
  if (mImpl->runner.joinable()) mImpl->runner.join();
  mImpl->listener.Reset();
  ::unlink(mImpl->options.path.c_str());
  mImpl->CloseAll();
}

void SocketServer::Run(const std::vector<int>& stopDescriptors) { mImpl->Run(stopDescriptors); }

void SocketServer::Start() {
  mImpl->runner = std::thread([impl = mImpl.get()] {
    try {
      impl->Run({});
    } catch (const std::exception&) {
      // The listener failed; connections already open go on until they end.
    }
  });
}

void SocketServer::Stop() { mImpl->Stop(); }

const std::string& SocketServer::Path() const { return mImpl->options.path; }

}  // namespace veyra::renderserver
