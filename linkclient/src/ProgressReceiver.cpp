#include "ProgressReceiver.h"

#include "CallbackPool.h"

namespace veyra {

void ProgressReceiver::SetCallback(Server::ProgressCallback callback) {
  std::lock_guard lock(mMutex);
  mCallback = std::move(callback);
}

void ProgressReceiver::Report(std::string text, double fraction, std::vector<nuvcore::utility::UTF16String> arguments) {
  {
    std::lock_guard lock(mMutex);
    if (!mCallback) return;
  }
  Enqueue(Progress{std::move(text), fraction, std::move(arguments)});
}

void ProgressReceiver::RunAfterReports(std::function<void()> completion) {
  {
    std::unique_lock lock(mMutex);
    if (!mDraining) {
      // Nothing waits ahead of it: it need not wait for this session's drain.
      lock.unlock();
      CallbackPool::Instance().Post(std::move(completion));
      return;
    }
  }
  Enqueue(std::move(completion));
}

void ProgressReceiver::Enqueue(Item item) {
  {
    std::lock_guard lock(mMutex);
    mQueue.push_back(std::move(item));
    if (mDraining) return;
    mDraining = true;
  }
  CallbackPool::Instance().Post([self = shared_from_this()] { self->Drain(); });
}

void ProgressReceiver::Drain() {
  for (;;) {
    Item item;
    Server::ProgressCallback callback;
    {
      std::lock_guard lock(mMutex);
      if (mQueue.empty()) {
        mDraining = false;
        return;
      }
      item = std::move(mQueue.front());
      mQueue.pop_front();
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
