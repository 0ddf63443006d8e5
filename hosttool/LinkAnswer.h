#pragma once
// Waiting on the host's thread for one answer of the link client. The link calls each
// callback exactly once, on a link-client thread, also on failure; a callback that the
// link drops unanswered (its last copy destroyed) ends the wait as well, with no
// answer, so a wait never outlives the call it waits for. A failed answer keeps the
// link's reason for it (LinkClient::CallFailureReason, read in the callback).
//
//   LinkAnswer<veyra::ConnectionStatus, boost::shared_ptr<veyra::Project>> opened;
//   session->OpenProject(opened.Callback(), file);
//   const auto answer = opened.Wait();  // empty when the callback was dropped
//   opened.Reason();                     // why it failed, in the server's words
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "veyra/LinkClient.h"

namespace veyrahost {

template <class... Args>
class LinkAnswer {
 public:
  LinkAnswer() : mState(std::make_shared<State>()) {}

  // The callback to hand to one link call. Call once per LinkAnswer.
  auto Callback() {
    auto token = std::make_shared<Token>(mState);
    return [token](Args... args) { token->Answer(std::tuple<Args...>(std::move(args)...)); };
  }

  // Blocks until the callback has run or every copy of it is gone; not on a
  // link-client thread. Empty when it was dropped unanswered.
  std::optional<std::tuple<Args...>> Wait() {
    std::unique_lock lock(mState->mutex);
    mState->ended.wait(lock, [this] { return mState->done; });
    return std::move(mState->value);
  }

  // After Wait: the link's reason for a failed answer; empty when it gave none.
  std::string Reason() const {
    const std::lock_guard lock(mState->mutex);
    return mState->reason;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<std::tuple<Args...>> value;
    std::string reason;
  };

  // Shared by the copies of one callback; the last copy to go ends an unanswered wait.
  class Token {
   public:
    explicit Token(std::shared_ptr<State> state) : mState(std::move(state)) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { End(std::nullopt, {}); }
    void Answer(std::tuple<Args...> value) { End(std::move(value), veyra::LinkClient::CallFailureReason()); }

   private:
    void End(std::optional<std::tuple<Args...>> value, std::string reason) {
      {
        const std::lock_guard lock(mState->mutex);
        if (mState->done) return;
        mState->done = true;
        mState->value = std::move(value);
        mState->reason = std::move(reason);
      }
      mState->ended.notify_all();
    }
    std::shared_ptr<State> mState;
  };

  std::shared_ptr<State> mState;
};

}  // namespace veyrahost
