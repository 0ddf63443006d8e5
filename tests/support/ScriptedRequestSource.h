#pragma once
// A link source whose named requests a test scripts: each SendRequest is recorded
// (name and request tree) and answered on a thread of its own, as a link client
// would, with the reply the test set for that request name: a JSON reply text, an
// error, nothing at all (the callbacks are dropped unanswered), or held until the
// test releases it. The parent project file is settable. Thread-safe.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeLinkSource.h"
#include "nuvcore/serialization/Readers.h"

namespace requeststest {

namespace ns = nuvcore::serialization;

struct ScriptedAnswer {
  enum class Kind { kReply, kError, kDrop };
  Kind kind = Kind::kError;
  std::string replyJSON;  // kReply: the reply object's JSON text
  bool held = false;      // answer only after ReleaseHeld

  static ScriptedAnswer Reply(std::string json) { return {Kind::kReply, std::move(json), false}; }
  // {"value": valueJSON}
  static ScriptedAnswer Value(const std::string& valueJSON) { return Reply(R"({"value": )" + valueJSON + "}"); }
  static ScriptedAnswer Error() { return {Kind::kError, {}, false}; }
  static ScriptedAnswer Drop() { return {Kind::kDrop, {}, false}; }
  ScriptedAnswer Held() && {
    held = true;
    return std::move(*this);
  }
};

class ScriptedRequestSource : public VeyraMediaTest::FakeLinkSource {
 public:
  explicit ScriptedRequestSource(std::u16string parentPath = u"/projects/edit.splx",
                                 VeyraMediaTest::FakeLinkDescription description = {})
      : FakeLinkSource(std::move(description)), mParentPath(std::move(parentPath)) {}
  ~ScriptedRequestSource() override {
    ReleaseHeld();
    std::vector<std::jthread> answering;
    {
      std::lock_guard lock(mMutex);
      answering.swap(mAnswering);
    }
  }

  // What requests of this name answer from now on (unscripted names answer an error).
  void Script(const std::u8string& name, ScriptedAnswer answer) {
    std::lock_guard lock(mMutex);
    mScript[name] = std::move(answer);
  }
  void SetParentPath(std::u16string path) {
    std::lock_guard lock(mMutex);
    mParentPath = std::move(path);
  }
  // Lets every held answer go.
  void ReleaseHeld() {
    std::lock_guard lock(mMutex);
    mReleased = true;
    mChanged.notify_all();
  }
  // Requests of this name sent so far.
  int Sent(const std::u8string& name) const {
    std::lock_guard lock(mMutex);
    int count = 0;
    for (const auto& [sentName, request] : mRequests) count += sentName == name;
    return count;
  }
  int SentTotal() const {
    std::lock_guard lock(mMutex);
    return static_cast<int>(mRequests.size());
  }
  // The argument array of the n-th request sent (empty when there is none).
  ns::Variant Arguments(std::size_t n) const {
    std::lock_guard lock(mMutex);
    if (n >= mRequests.size()) return {};
    return ns::GetVariantInObject(mRequests[n].second, u8"params");
  }
  // Waits at most 10 s until `count` requests have been sent; false (with a test
  // failure saying so) when they did not come.
  bool WaitForSent(int count) const {
    std::unique_lock lock(mMutex);
    if (mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return static_cast<int>(mRequests.size()) >= count; }))
      return true;
    ADD_FAILURE() << "waited 10 s for " << count << " named requests, " << mRequests.size() << " came";
    return false;
  }

  // Waits at most 10 s until `count` answers have been given (their callbacks returned);
  // false (with a test failure saying so) when they were not.
  bool WaitForAnswered(int count) const {
    std::unique_lock lock(mMutex);
    if (mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mAnswered >= count; })) return true;
    ADD_FAILURE() << "waited 10 s for " << count << " answers, " << mAnswered << " were given";
    return false;
  }

  nuvcore::filesupport::File GetParentProjectFile() const override {
    std::lock_guard lock(mMutex);
    return nuvcore::filesupport::File(nuvcore::utility::UTF16String(mParentPath.begin(), mParentPath.end()));
  }

  void SendRequest(const ns::Variant& request, ReplyCallback onReply, ErrorCallback onError) override {
    const ns::Variant method = ns::GetVariantInObject(request, u8"method");
    const std::u8string name(nuvcore::utility::View(ns::GetUTF8Text(method)));
    std::lock_guard lock(mMutex);
    mRequests.emplace_back(name, request);
    mChanged.notify_all();
    const auto found = mScript.find(name);
    const ScriptedAnswer answer = found == mScript.end() ? ScriptedAnswer::Error() : found->second;
    mAnswering.emplace_back([this, answer, onReply = std::move(onReply), onError = std::move(onError)]() mutable {
      if (answer.held) WaitForRelease();
      switch (answer.kind) {
        case ScriptedAnswer::Kind::kReply: onReply(ns::JSONParse(std::string_view(answer.replyJSON)), 1); break;
        case ScriptedAnswer::Kind::kError: onError(-3, u"scripted error", 1); break;
        case ScriptedAnswer::Kind::kDrop: break;
      }
      std::lock_guard answeredLock(mMutex);
      ++mAnswered;
      mChanged.notify_all();
    });
  }

 private:
  void WaitForRelease() {
    std::unique_lock lock(mMutex);
    mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mReleased; });
  }

  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  std::u16string mParentPath;
  std::map<std::u8string, ScriptedAnswer> mScript;
  std::vector<std::pair<std::u8string, ns::Variant>> mRequests;
  std::vector<std::jthread> mAnswering;
  bool mReleased = false;
  int mAnswered = 0;
};

}  // namespace requeststest
