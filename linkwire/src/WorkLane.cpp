#include "linkwire/WorkLane.h"

#include <utility>

namespace veyra::wire {

WorkLane::WorkLane(Poster post, std::size_t inPool) : mPost(std::move(post)), mInPool(inPool > 0 ? inPool : 1) {}

void WorkLane::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
    if (mTurns >= mInPool) return;
    ++mTurns;
  }
  HandTurn();
}

void WorkLane::HandTurn() {
  if (mPost([self = shared_from_this()] { self->RunNext(); })) return;
  // The pool is gone: what waits is let go now, not with the lane, since a task may hold
  // what holds the lane (a connection's calls hold the connection).
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mMutex);
    --mTurns;
    dropped.swap(mTasks);
  }
}

void WorkLane::RunNext() {
  std::function<void()> task;
  {
    std::lock_guard lock(mMutex);
    // Another turn took the task this one was handed for (a turn passed on saw it first).
    if (mTasks.empty()) {
      --mTurns;
      return;
    }
    task = std::move(mTasks.front());
    mTasks.pop_front();
  }
  // The turn passes on when the task ends, however it ends: to the back of the pool's
  // queue, behind the other lanes' turns, while tasks wait.
  struct PassOn {
    WorkLane& lane;
    ~PassOn() {
      {
        std::lock_guard lock(lane.mMutex);
        if (lane.mTasks.empty()) {
          --lane.mTurns;
          return;
        }
      }
      lane.HandTurn();
    }
  } passOn{*this};
  task();
}

}  // namespace veyra::wire
