#pragma once
// An asynchronous operation for tests of the blocking adapter: Start stores the
// callback as a link client would; the test answers it later on a thread of its own.
// Its waits end after testwait::kWaitLimit with a failure saying what they waited for.
#include <boost/function.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "WaitLimit.h"

template <class... Args>
class FakeOperation {
 public:
  using Callback = boost::function<void(Args...)>;

  // Any thread.
  void Start(Callback callback) {
    {
      std::lock_guard lock(mMutex);
      mPending.push_back(std::move(callback));
      ++mStarts;
    }
    mChanged.notify_all();
  }

  int Starts() const {
    std::lock_guard lock(mMutex);
    return mStarts;
  }

  // Blocks until the operation has been started `count` times in all; false (and a
  // failure) when it has not been after the limit.
  bool WaitForStarts(int count) {
    std::unique_lock lock(mMutex);
    return testwait::WaitFor(mChanged, lock, [&] { return mStarts >= count; }, [&] {
      return std::to_string(count) + " starts of the operation; it was started " + std::to_string(mStarts) + " times";
    });
  }

  // Takes the oldest unanswered callback out; an empty callback (and a failure) when
  // there is none.
  Callback Take() {
    std::lock_guard lock(mMutex);
    if (mPending.empty()) {
      ADD_FAILURE() << "no unanswered callback of the operation to take";
      return {};
    }
    Callback callback = std::move(mPending.front());
    mPending.pop_front();
    return callback;
  }

  // Answers the oldest unanswered callback on a new thread, and waits for it to end.
  void Answer(Args... args) { AnswerOnThread(Take(), args...); }

  static void AnswerOnThread(const Callback& callback, Args... args) {
    if (!callback) return;
    std::jthread thread([&] { callback(args...); });
  }

 private:
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<Callback> mPending;
  int mStarts = 0;
};
