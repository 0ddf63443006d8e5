#include "renderserver/SocketServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "OutgoingWriter.h"
#include "SocketListener.h"
#include "SocketSession.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/FramedSocket.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {

namespace {

void TraceServer(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraRenderServer", 0, text);
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

std::string Milliseconds(std::chrono::milliseconds time) { return std::to_string(time.count()) + " ms"; }

}  // namespace

class SocketServer::Impl {
 public:
  Impl(std::shared_ptr<wire::ServerEngine> engine, SocketServerOptions options)
      : engine(std::move(engine)), options(std::move(options)), listener(ListenAt(this->options.path)), wake(::eventfd(0, EFD_CLOEXEC)) {
    if (!wake.IsValid()) throw std::runtime_error(std::string("eventfd(): ") + std::strerror(errno));
    if (!this->options.peerUid) this->options.peerUid = [](int socket) { return wire::PeerUid(socket); };
    if (!this->options.startThread) this->options.startThread = [](std::function<void()> run) { return std::thread(std::move(run)); };
    KeepReserve();
  }

  void Run(const std::vector<int>& stopDescriptors) {
    std::vector<pollfd> watched = {{listener.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
    for (const int stop : stopDescriptors) watched.push_back({stop, POLLIN, 0});
    bool backingOff = false;
    for (;;) {
      // While backing off the listener is not watched: its waiting connections would
      // make poll answer at once.
      watched[0].events = backingOff ? 0 : POLLIN;
      const int timeout = backingOff ? static_cast<int>(options.acceptBackoff.count()) : -1;
      const int ready = ::poll(watched.data(), watched.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("poll(): ") + std::strerror(errno));
      }
      if (std::any_of(watched.begin() + 2, watched.end(), [](const pollfd& entry) { return entry.revents != 0; })) return;
      if (watched[1].revents) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(wake.Get(), &count, sizeof count);
        if (stopping.load(std::memory_order_acquire)) return;
      }
      // Connections that ended give their descriptors back before the next accept.
      Reap();
      backingOff = false;
      if (watched[0].revents) backingOff = !AcceptOne();
    }
  }

  // Accepts one waiting connection; false when the server must back off (no descriptor
  // for it, even with the ended connections closed, nor a reserve to refuse it with).
  bool AcceptOne() {
    wire::UniqueFd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.IsValid()) {
      Admit(std::move(client));
      return true;
    }
    const int error = errno;
    if (OutOfDescriptors(error)) return RefuseAtLimit(error);
    // The kernel is short of memory for it: a pause, not a spin.
    if (error == ENOMEM || error == ENOBUFS) {
      TraceServer(std::string("accepting a connection failed: ") + std::strerror(error) + "; trying again in " + Milliseconds(options.acceptBackoff));
      return false;
    }
    // The peer went before it was accepted (ECONNABORTED), a signal, and the like.
    return true;
  }

  // At the descriptor limit: the reserve descriptor makes room to accept the newest
  // connection and tell it why it is refused.
  bool RefuseAtLimit(int error) {
    const std::string limit = error == EMFILE ? "the process's open-file limit" : "the system's open-file limit";
    if (!reserve.IsValid()) KeepReserve();
    if (!reserve.IsValid()) {
      TraceServer("no descriptor for a new connection (" + limit + "); looking again in " + Milliseconds(options.acceptBackoff) +
                  " or when a connection ends");
      return false;
    }
    reserve.Reset();
    wire::UniqueFd refused(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    const bool accepted = refused.IsValid();
    if (accepted) {
      const std::string reason = "the render server has no descriptor for another connection (" + limit + " is reached)";
      TraceServer("refusing a client: " + reason);
      RefuseConnection(refused.Get(), kConnectionStatus_OutOfResources, reason);
      // Closed first, so that its descriptor becomes the reserve again.
      refused.Reset();
    }
    KeepReserve();
    return accepted;
  }

  void KeepReserve() { reserve = wire::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

  void Admit(wire::UniqueFd client) {
    const auto uid = options.peerUid(client.Get());
    std::string refusal;
    if (!uid) refusal = "the peer's credentials cannot be read";
    else if (*uid != ::geteuid())
      refusal = "the peer runs as user " + std::to_string(*uid) + ", this render server serves only user " + std::to_string(::geteuid());
    const SessionSettings settings{options.helloTime, options.socket, {options.unreadReplyBytes, options.unreadReplyTime}};
    auto session = std::make_unique<SocketSession>(std::move(client), engine, std::move(refusal), settings, writer, [this] { Wake(); });
    try {
      session->Start(options.startThread);
    } catch (const std::exception& error) {
      // This connection cannot be served; the others go on.
      session->Refuse(kConnectionStatus_OutOfResources,
                      std::string("the render server cannot start a thread for another connection: ") + error.what());
      return;
    }
    std::lock_guard lock(mutex);
    sessions.push_back(std::move(session));
  }

  // Closes the sessions that ended (joining their threads), outside the lock.
  void Reap() {
    std::vector<std::unique_ptr<SocketSession>> finished;
    {
      std::lock_guard lock(mutex);
      for (auto it = sessions.begin(); it != sessions.end();) {
        if (!(*it)->Finished()) {
          ++it;
          continue;
        }
        finished.push_back(std::move(*it));
        it = sessions.erase(it);
      }
    }
  }

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake.Get(), &one, sizeof one);
  }

  void Stop() {
    stopping.store(true, std::memory_order_release);
    Wake();
  }

  void CloseAll() {
    std::vector<std::unique_ptr<SocketSession>> closing;
    {
      std::lock_guard lock(mutex);
      closing.swap(sessions);
    }
    // All sessions are told to end before the first is joined, so their threads wind down together
    // instead of one after another.
    for (const auto& session : closing) session->Shutdown();
    closing.clear();
  }

  const std::shared_ptr<wire::ServerEngine> engine;
  SocketServerOptions options;
  // Sends what the connections' sockets did not take at once.
  const std::shared_ptr<OutgoingWriter> writer = std::make_shared<OutgoingWriter>();
  wire::UniqueFd listener;
  wire::UniqueFd wake;
  // Closed to make room for refusing a connection at the descriptor limit.
  wire::UniqueFd reserve;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::vector<std::unique_ptr<SocketSession>> sessions;
  std::thread runner;
};

SocketServer::SocketServer(std::shared_ptr<wire::ServerEngine> engine, SocketServerOptions options)
    : mImpl(std::make_unique<Impl>(std::move(engine), std::move(options))) {}

// Joins only the thread made by Start; a Run called directly must have returned before
// destruction.
SocketServer::~SocketServer() {
  Stop();
  if (mImpl->runner.joinable()) mImpl->runner.join();
  mImpl->listener.Reset();
  ::unlink(mImpl->options.path.c_str());
  mImpl->CloseAll();
}

void SocketServer::Run(const std::vector<int>& stopDescriptors) { mImpl->Run(stopDescriptors); }

void SocketServer::Start() {
  // The raw pointer stays valid because the destructor joins this thread before Impl goes. Start
  // may be called only once, as assigning over a joinable std::thread terminates the process.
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
