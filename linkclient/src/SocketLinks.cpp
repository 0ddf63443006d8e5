#include "SocketLinks.h"

#include <algorithm>

#include "SocketLink.h"

namespace veyra {

SocketLinks& SocketLinks::Instance() {
  static SocketLinks links;
  return links;
}

std::vector<std::shared_ptr<SocketLink>> SocketLinks::TakeFinishedLocked() {
  std::vector<std::shared_ptr<SocketLink>> finished;
  for (auto it = mLinks.begin(); it != mLinks.end();) {
    if (!(*it)->Finished()) {
      ++it;
      continue;
    }
    finished.push_back(std::move(*it));
    it = mLinks.erase(it);
  }
  return finished;
}

std::unique_ptr<Transport> SocketLinks::OpenChannel(const std::string& path, std::shared_ptr<wire::MessageSink> sink) {
  std::vector<std::shared_ptr<SocketLink>> finished;
  std::unique_ptr<Transport> channel;
  {
    // Held while a new link greets its server, so that clients opening at once share one.
    std::lock_guard lock(mMutex);
    finished = TakeFinishedLocked();
    for (const auto& link : mLinks) {
      if (link->Path() != path) continue;
      channel = link->OpenChannel(sink);
      if (channel) break;
    }
    if (!channel) {
      auto link = SocketLink::Connect(path);
      channel = link->OpenChannel(std::move(sink));
      mLinks.push_back(std::move(link));
    }
  }
  for (const auto& link : finished) link->Join();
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
