#pragma once
// One client's tasks on worker threads that several clients share (the render server's
// workers: a lane per host socket, or per in-process connection). At most `inPool` of a
// lane's tasks wait in the pool's queue or run at once; the rest wait in the lane, in
// the order they came, and go to the pool one by one as the lane's earlier tasks end,
// each to the back of the pool's queue. So the pool takes the clients' tasks in turn: a
// client that asks for much at once waits behind its own tasks, and another client's
// task waits behind at most `inPool` of the first's, whatever it has queued; a client
// alone still has every thread. A task posted while fewer wait goes to the pool at once,
// as it would without the lane, with no hand-off of its own. Thread-safe.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace veyra::wire {

class WorkLane : public std::enable_shared_from_this<WorkLane> {
 public:
  // Hands a task to the pool; false when the pool is gone (the task is then dropped).
  using Poster = std::function<bool(std::function<void()> task)>;

  WorkLane(Poster post, std::size_t inPool);
  WorkLane(const WorkLane&) = delete;
  WorkLane& operator=(const WorkLane&) = delete;

  // Runs `task` on the pool, after the lane's earlier tasks have gone to it. Any thread.
  void Post(std::function<void()> task);

 private:
  // A turn of the lane on the pool: runs the lane's oldest task, then passes the turn on
  // while tasks wait.
  void RunNext();
  // Hands a turn to the pool; on failure the turn ends.
  void HandTurn();

  const Poster mPost;
  const std::size_t mInPool;
  std::mutex mMutex;
  // Lives until a turn takes it.
  std::deque<std::function<void()>> mTasks;
  std::size_t mTurns = 0;  // turns in the pool's queue or running
};

}  // namespace veyra::wire
