/*
 * Passes progress reports and completions through one queue that a single drain empties in order
 * on a callback thread. Report starts a drain when none is due, and RunAfterReports joins the
 * queue only while one is.
 */
#include "ProgressReceiver.h"

#include "CallbackThreads.h"

namespace veyra {

void ProgressReceiver::SetCallback(Server::ProgressCallback callback) {
  std::lock_guard lock(mMutex);
  mCallback = std::move(callback);
}

void ProgressReceiver::Report(std::string text, double fraction, std::vector<nuvcore::utility::UTF16String> arguments) {
  {
    std::lock_guard lock(mMutex);
    if (!mCallback) return;
    mQueue.emplace_back(Progress{std::move(text), fraction, std::move(arguments)});
    // A drain already posted or running will reach this item; a second one could deliver reports
    // out of order.
    if (mDraining) return;
    mDraining = true;
  }
  // The shared pointer keeps the receiver alive until the drain has run.
  CallbackThreads().Post([self = shared_from_this()] { self->Drain(); });
}

void ProgressReceiver::RunAfterReports(std::function<void()>&& completion) {
  {
    std::lock_guard lock(mMutex);
    // Reports wait to be delivered: the drain runs it after them.
    if (mDraining) {
      mQueue.emplace_back(std::move(completion));
      return;
    }
  }
  CallbackThreads().Post(std::move(completion));
}

void ProgressReceiver::Drain() {
  for (;;) {
    Item item;
    Server::ProgressCallback callback;
    {
      std::lock_guard lock(mMutex);
      if (mQueue.empty()) {
        // Cleared under the lock that saw the queue empty, so a report arriving next posts a new
        // drain instead of being stranded.
        mDraining = false;
        return;
      }
      item = std::move(mQueue.front());
      mQueue.pop_front();
      // Copied for each item, so a replaced callback takes effect from the next item and the
      // host's code runs without the mutex.
      callback = mCallback;
    }
    if (auto* completion = std::get_if<std::function<void()>>(&item)) {
      (*completion)();
    } else if (callback) {
      auto& progress = std::get<Progress>(item);
      callback(std::move(progress.text), progress.fraction, std::move(progress.arguments));
    }
  }
}

}  // namespace veyra
