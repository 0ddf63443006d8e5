// Decoded messages fed to the render server's connection handler, as a client (or a
// hostile peer across the socket) would send them: one message per line of the input.
// The contract (linkwire/Operations.h, MessageSink.h): every call is answered by
// exactly one Reply with its call number, within a time limit; a one-way message that
// carries a call number is answered at most once; nothing else is answered. Paths
// outside examples/ are left out, so that the target reads only the bundled projects.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

#include "FuzzTarget.h"
#include "linkwire/Message.h"
#include "linkwire/Operations.h"
#include "linkwire/ServerEngine.h"
#include "nuvcore/serialization/Readers.h"
#include "renderserver/RenderServer.h"

namespace {

namespace ns = nuvcore::serialization;
namespace wire = veyra::wire;
constexpr auto kAnswerLimit = std::chrono::seconds(20);

class Client : public wire::MessageSink {
 public:
  void Deliver(wire::Message message) override {
    if (message.op != wire::kReplyName) return;
    std::lock_guard lock(mMutex);
    ++mReplies[message.callID];
    if (const ns::Variant* block = ns::FindInObject(message.body, u8"block"))
      if (ns::Holds<ns::VariantObject>(*block))
        if (const ns::Variant* id = ns::FindInObject(*block, u8"id")) mBlocks.push_back(ns::GetInteger<std::uint64_t>(*id));
    mChanged.notify_all();
  }

  // Waits until every call has at least its expected replies; false when some have
  // not after the limit.
  bool WaitFor(const std::map<std::uint64_t, int>& expected) {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, kAnswerLimit, [&] {
      for (const auto& [call, count] : expected) {
        const auto it = mReplies.find(call);
        if (it == mReplies.end() || it->second < count) return false;
      }
      return true;
    });
  }

  std::map<std::uint64_t, int> Replies() {
    std::lock_guard lock(mMutex);
    return mReplies;
  }

  std::vector<std::uint64_t> Blocks() {
    std::lock_guard lock(mMutex);
    return mBlocks;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::map<std::uint64_t, int> mReplies;
  std::vector<std::uint64_t> mBlocks;
};

const std::shared_ptr<wire::ServerEngine>& Engine() {
  static const std::shared_ptr<wire::ServerEngine> engine = veyra::renderserver::CreateEngine();
  return engine;
}

bool ReadsOnlyExamples(const wire::Message& message) {
  if (!ns::Holds<ns::VariantObject>(message.body)) return true;
  const ns::Variant* path = ns::FindInObject(message.body, u8"path");
  if (!path) return true;
  if (!ns::Holds<ns::VariantText>(*path)) return true;
  const std::string text = nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8Text(*path)));
  return text.starts_with("examples/") && text.find("..") == std::string::npos;
}


std::string Describe(const std::map<std::uint64_t, int>& replies) {
  std::string text;
  for (const auto& [call, count] : replies) text += " call " + std::to_string(call) + " x" + std::to_string(count);
  return text.empty() ? " none" : text;
}

}  // namespace

VEYRA_FUZZ_TARGET(EngineConnection) {
  std::vector<wire::Message> messages;
  const std::string_view text = veyra::fuzz::AsText(input);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    try {
      wire::Message message = wire::DecodeMessage(text.substr(start, end - start), {});
      if (ReadsOnlyExamples(message)) messages.push_back(std::move(message));
    } catch (const std::invalid_argument&) {
      // A line that is not a message is what the transport refuses before the engine.
    }
    start = end + 1;
  }

  const auto client = std::make_shared<Client>();
  std::map<std::uint64_t, int> expected;
  std::map<std::uint64_t, int> oneWay;  // one-way messages that carry a call number: answered or not
  {
    const std::shared_ptr<wire::MessageSink> toEngine = Engine()->Open(client);
    // One message at a time, each call after the answer to the one before, as a client
    // sends them: a later message may name an object that an earlier call made.
    for (auto& message : messages) {
      // The notices come from the one list of them that the engine receives by.
      const bool call = message.callID != 0 && !wire::IsClientNotice(message.op);
      if (call) ++expected[message.callID];
      if (message.callID != 0 && !call) ++oneWay[message.callID];
      const std::string op = message.op;
      veyra::fuzz::Refused("the engine's Deliver", [&] { toEngine->Deliver(std::move(message)); });
      if (!call) continue;
      veyra::fuzz::Expect(client->WaitFor(expected), op + ": calls not answered once each within " + std::to_string(kAnswerLimit.count()) +
                                                         " s: expected" + Describe(expected) + ", got" + Describe(client->Replies()));
    }
    const auto replies = client->Replies();
    for (const auto& [call, count] : replies) {
      const int most = (expected.contains(call) ? expected.at(call) : 0) + (oneWay.contains(call) ? oneWay.at(call) : 0);
      veyra::fuzz::Expect(count <= most, "more answers than calls: expected" + Describe(expected) + " and at most" + Describe(oneWay) +
                                             " for one-way messages, got" + Describe(replies));
    }
    for (const std::uint64_t block : client->Blocks()) {
      const ns::Variant body = ns::MakeObject();
      ns::AddToObject(body, u8"block", ns::MakeUInt(block));
      toEngine->Deliver({0, std::string(wire::ReturnBlock::kName), body, {}});
    }
  }
}
