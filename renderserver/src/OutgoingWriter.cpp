#include "OutgoingWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

#include "OutgoingQueue.h"

namespace veyra::renderserver {

OutgoingWriter::OutgoingWriter() : mWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!mWake.IsValid()) throw std::runtime_error(std::string("eventfd(): ") + std::strerror(errno));
  try {
    mThread = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    throw std::runtime_error(std::string("the render server cannot start its writer thread: ") + error.what());
  }
}

OutgoingWriter::~OutgoingWriter() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  Wake();
  mThread.join();
}

void OutgoingWriter::Add(std::weak_ptr<OutgoingQueue> queue) {
  std::lock_guard lock(mMutex);
  mQueues.push_back(std::move(queue));
}

void OutgoingWriter::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(mWake.Get(), &one, sizeof one);
}

void OutgoingWriter::Run() {
  using Clock = OutgoingQueue::Clock;
  std::vector<std::shared_ptr<OutgoingQueue>> waiting;
  std::vector<pollfd> watched;
  for (;;) {
    // Drained before the queues are looked at: a queue that begins to wait after the
    // look wakes the poll below.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(mWake.Get(), &count, sizeof count);
    std::vector<std::shared_ptr<OutgoingQueue>> queues;
    {
      std::lock_guard lock(mMutex);
      if (mStopping) return;
      std::erase_if(mQueues, [](const std::weak_ptr<OutgoingQueue>& queue) { return queue.expired(); });
      for (const auto& weak : mQueues)
        if (auto queue = weak.lock()) queues.push_back(std::move(queue));
    }
    const auto now = Clock::now();
    std::optional<Clock::time_point> due;
    waiting.clear();
    watched.assign(1, pollfd{mWake.Get(), POLLIN, 0});
    for (const auto& queue : queues) {
      const auto stalled = queue->StalledSince();
      if (!stalled) continue;
      const auto cutOff = *stalled + queue->GetLimits().unreadTime;
      if (cutOff <= now) {
        queue->CutOff("the client has not read its replies for " + std::to_string(queue->GetLimits().unreadTime.count()) + " ms");
        continue;
      }
      due = due ? std::min(*due, cutOff) : cutOff;
      waiting.push_back(queue);
      watched.push_back({queue->Descriptor(), POLLOUT, 0});
    }
    // Only queues with something waiting stay held while asleep, and each of them has
    // a time by which it moves or is cut off.
    queues.clear();
    const int timeout = due ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count()) : -1;
    if (::poll(watched.data(), watched.size(), timeout) < 0) {
      // No memory for the poll: a pause, then the next look; the queues' times still hold.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    for (std::size_t i = 0; i < waiting.size(); ++i)
      if (watched[i + 1].revents) waiting[i]->Flush();
    waiting.clear();
  }
}

}  // namespace veyra::renderserver
