#include "SocketLinks.h"

#include <stdexcept>

#include "SocketLink.h"

namespace veyra {

SocketLinks& SocketLinks::Instance() {
  static SocketLinks links;
  return links;
}

std::vector<std::shared_ptr<SocketLink>> SocketLinks::TakeEndingLocked() {
  std::vector<std::shared_ptr<SocketLink>> ending;
  for (auto it = mLinks.begin(); it != mLinks.end();) {
    if (!(*it)->Ending()) {
      ++it;
      continue;
    }
    ending.push_back(std::move(*it));
    it = mLinks.erase(it);
  }
  return ending;
}

std::unique_ptr<Transport> SocketLinks::OpenChannel(const std::string& path, std::shared_ptr<wire::MessageSink> sink) {
  std::vector<std::shared_ptr<SocketLink>> ending;
  std::unique_ptr<Transport> channel;
  {
    // Held while a new link greets its server, so that clients opening at once share one.
    std::lock_guard lock(mMutex);
    ending = TakeEndingLocked();
    for (const auto& link : mLinks) {
      if (link->Path() != path) continue;
      try {
        channel = link->OpenChannel(sink);
      } catch (const std::exception&) {
        // Its socket broke before its reader saw it: it ends, and a new link is made.
        link->Shutdown();
      }
      if (channel) break;
    }
    if (!channel) {
      auto link = SocketLink::Connect(path);
      channel = link->OpenChannel(std::move(sink));
      mLinks.push_back(std::move(link));
    }
  }
  // Their readers end promptly once the socket is shut down; their sockets close here.
  for (const auto& link : ending) link->Join();
  if (!channel) throw std::runtime_error("the link to the render server at " + path + " ended while a channel was opened");
  return channel;
}

void SocketLinks::CloseAll() {
  std::vector<std::shared_ptr<SocketLink>> links;
  {
    std::lock_guard lock(mMutex);
    links.swap(mLinks);
  }
  for (const auto& link : links) link->Shutdown();
  for (const auto& link : links) link->Join();
}

}  // namespace veyra
