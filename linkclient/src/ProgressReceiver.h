#pragma once
// The progress callback of one server session. Reports are delivered on link-client
// threads, one at a time and in the order they came; the session's answers are
// delivered behind the reports that came before them, so a host sees an opening's
// progress before the opening ends. Thread-safe.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "veyra/Server.h"

namespace veyra {

class ProgressReceiver : public std::enable_shared_from_this<ProgressReceiver> {
 public:
  void SetCallback(Server::ProgressCallback callback);
  // Queues a report. Any thread.
  void Report(std::string text, double fraction, std::vector<nuvcore::utility::UTF16String> arguments);
  // Runs `completion` on a link-client thread once the reports queued so far are
  // delivered. It always runs, with or without a callback. Any thread. Throws
  // std::bad_alloc, leaving `completion` as it was, when it cannot be queued.
  void RunAfterReports(std::function<void()>&& completion);

 private:
  struct Progress {
    std::string text;
    double fraction = 0.0;
    std::vector<nuvcore::utility::UTF16String> arguments;
  };
  using Item = std::variant<Progress, std::function<void()>>;
  void Drain();

  std::mutex mMutex;
  Server::ProgressCallback mCallback;
  std::deque<Item> mQueue;
  bool mDraining = false;
};

}  // namespace veyra
