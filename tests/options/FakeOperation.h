#pragma once
// An asynchronous operation for tests of the blocking adapter: Start stores the
// callback as a link client would; the test answers it later on a thread of its own.
#include <boost/function.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

  // Blocks until the operation has been started `count` times in all.
  void WaitForStarts(int count) {
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [&] { return mStarts >= count; });
  }

  // Takes the oldest unanswered callback out.
  Callback Take() {
    std::lock_guard lock(mMutex);
    Callback callback = std::move(mPending.front());
    mPending.pop_front();
    return callback;
  }

  // Answers the oldest unanswered callback on a new thread, and waits for it to end.
  void Answer(Args... args) { AnswerOnThread(Take(), args...); }

  static void AnswerOnThread(const Callback& callback, Args... args) {
    std::thread thread([&] { callback(args...); });
    thread.join();
  }

 private:
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<Callback> mPending;
  int mStarts = 0;
};
