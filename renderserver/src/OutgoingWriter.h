#pragma once
// The one thread of a SocketServer that sends what waits in its clients' OutgoingQueues:
// it watches the sockets of the queues that have something waiting, sends as each takes
// more, and cuts off a client whose waiting replies have not moved for their queue's
// unread time. Asleep in poll while nothing waits; a queue wakes it when something
// begins to wait, which happens only for a frame the socket did not take at once.
// Thread-safe.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "linkwire/UniqueFd.h"

namespace veyra::renderserver {

class OutgoingQueue;

class OutgoingWriter {
 public:
  // Starts the thread. Throws std::runtime_error, saying so, when it cannot be started.
  OutgoingWriter();
  // Stops and joins the thread; what still waits is dropped.
  ~OutgoingWriter();
  OutgoingWriter(const OutgoingWriter&) = delete;
  OutgoingWriter& operator=(const OutgoingWriter&) = delete;

  // Serves `queue` from now until it goes. Any thread.
  void Add(std::weak_ptr<OutgoingQueue> queue);
  // Something began to wait in a queue. Any thread, also with the queue's lock held.
  void Wake();

 private:
  void Run();

  wire::UniqueFd mWake;
  std::mutex mMutex;
  // Lives until its queue goes.
  std::vector<std::weak_ptr<OutgoingQueue>> mQueues;
  bool mStopping = false;
  std::thread mThread;
};

}  // namespace veyra::renderserver
