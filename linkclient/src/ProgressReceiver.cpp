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
    mQueue.emplace_back(std::move(text), fraction, std::move(arguments));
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
      if (mQueue.empty() || !mCallback) {
        mQueue.clear();
        mDraining = false;
        return;
      }
      item = std::move(mQueue.front());
      mQueue.pop_front();
      callback = mCallback;
    }
    callback(std::move(std::get<0>(item)), std::get<1>(item), std::move(std::get<2>(item)));
  }
}

}  // namespace veyra
