#pragma once
// The progress callback of one server session. Reports are delivered on link-client
// threads, one at a time and in the order they came. Thread-safe.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "veyra/Server.h"

namespace veyra {

class ProgressReceiver : public std::enable_shared_from_this<ProgressReceiver> {
 public:
  void SetCallback(Server::ProgressCallback callback);
  // Queues a report. Any thread.
  void Report(std::string text, double fraction, std::vector<nuvcore::utility::UTF16String> arguments);

 private:
  using Item = std::tuple<std::string, double, std::vector<nuvcore::utility::UTF16String>>;
  void Drain();

  std::mutex mMutex;
  Server::ProgressCallback mCallback;
  std::deque<Item> mQueue;
  bool mDraining = false;
};

}  // namespace veyra
