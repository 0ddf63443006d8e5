// Sending a named request and waiting for it, per call and on an owner's gate: a reply
// is decoded, an error, a malformed reply, a reply without "value" and callbacks
// dropped unanswered all end the wait, and the latter leave the caller's defaults.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <stdexcept>
#include <thread>

#include "ScriptedRequestSource.h"
#include "link/OwnerFetchGate.h"
#include "nuvcore/threads/RecursiveMutex.h"
#include "requests/RequestNames.h"
#include "requests/RequestValueWriters.h"
#include "requests/SendNamedRequest.h"

namespace {

using namespace VeyraMedia;
using requeststest::ScriptedAnswer;
using requeststest::ScriptedRequestSource;
namespace ns = requeststest::ns;

// The same name serves as the key for scripting an answer and for counting what was sent, so it
// must equal the method that the request is built with.
const std::u8string kName(RequestNames::kGetMaximumRenderQuality);

// The quality request's decoding: a bool, false when "value" is absent.
bool DecodeQuality(const ns::Variant* value) { return value && ns::GetBool(*value); }

// A case pairs the scripted answer with the two things a caller can observe: the result of
// SendAndWait and the variable it passed in.
struct PerCallCase {
  const char* name;
  ScriptedAnswer answer;
  bool replied;
  bool quality;  // what the caller holds afterwards; its default is true
};

// GoogleTest uses this to print the name of a failing case instead of its bytes.
void PrintTo(const PerCallCase& c, std::ostream* os) { *os << c.name; }

class PerCallWait : public ::testing::TestWithParam<PerCallCase> {};

TEST_P(PerCallWait, EndsWithTheDecodedReplyOrTheDefault) {
  const PerCallCase& c = GetParam();
  const auto source = boost::make_shared<ScriptedRequestSource>();
  source->Script(kName, c.answer);
  // Starting from true makes an untouched variable distinguishable from a decoded false.
  bool quality = true;
  EXPECT_EQ(SendAndWait(*source, NamedRequest(RequestNames::kGetMaximumRenderQuality, *source), DecodeQuality, quality),
            c.replied);
  EXPECT_EQ(quality, c.quality);
  // The request goes out once even when the answer is an error or never comes, so there is no
  // retry.
  EXPECT_EQ(source->Sent(kName), 1);
}

// A reply without "value" still counts as a reply: the decoder receives null and returns false,
// which overwrites the default. A value of another kind, null included, makes the decoder throw,
// so the call returns false and the caller keeps true. "reply_true" leaves the variable as it was,
// and only the returned flag tells it apart from a failure.
INSTANTIATE_TEST_SUITE_P(
    Answers, PerCallWait,
    ::testing::Values(PerCallCase{"reply_false", ScriptedAnswer::Value("false"), true, false},
                      PerCallCase{"reply_true", ScriptedAnswer::Value("true"), true, true},
                      PerCallCase{"no_value", ScriptedAnswer::Reply(R"({"other": true})"), true, false},
                      PerCallCase{"reply_not_object", ScriptedAnswer::Reply(R"([true])"), true, false},
                      PerCallCase{"value_of_another_kind", ScriptedAnswer::Value(R"("false")"), false, true},
                      PerCallCase{"value_null", ScriptedAnswer::Value("null"), false, true},
                      PerCallCase{"error", ScriptedAnswer::Error(), false, true},
                      PerCallCase{"dropped_unanswered", ScriptedAnswer::Drop(), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The exception is not the bad_any_cast that the readers raise, so the wait has to end for other
// exceptions as well. It does not reach the caller, whose 5 stays in place.
TEST(PerCallWait, ADecoderThatThrowsCountsAsAnErrorAnswer) {
  const auto source = boost::make_shared<ScriptedRequestSource>();
  source->Script(kName, ScriptedAnswer::Value("true"));
  int out = 5;
  const auto throwing = [](const ns::Variant*) -> int { throw std::runtime_error("decoder fault"); };
  EXPECT_FALSE(SendAndWait(*source, NamedRequest(RequestNames::kGetMaximumRenderQuality, *source), throwing, out));
  EXPECT_EQ(out, 5);
}

TEST(PerCallWait, TheArgumentsTravelInOrder) {
  const auto source = boost::make_shared<ScriptedRequestSource>(u"/p/\u00e9dit.splx");
  source->Script(kName, ScriptedAnswer::Value("true"));
  bool quality = false;
  NamedRequest request(RequestNames::kGetMaximumRenderQuality, *source);
  request.Add(WriteFlag(true));
  ASSERT_TRUE(SendAndWait(*source, request, DecodeQuality, quality));
  // The literal is split after \xa9 because a hexadecimal escape takes every hex digit that
  // follows, and the "d" of "dit" would become part of it.
  EXPECT_EQ(ns::GetJSONStdString(source->Arguments(0)),
            "[\"/p/\xc3\xa9" "dit.splx\",\"6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10\",true]");
}

// An owner with one fetched value, in the way a source holds its still ranges.
class Owner {
 public:
  explicit Owner(boost::shared_ptr<ScriptedRequestSource> source) : mSource(std::move(source)) {}

  // Returns the fetched count, or the last stored value when the fetch fails. A caller that finds
  // the value stale sends the request; the others bring an empty opener, send nothing and wait for
  // a fetch already under way.
  int Load() {
    GateOpener opener;
    {
      // Taking the stale mark and beginning the fetch must happen under one lock. Otherwise two
      // callers could both see the mark and send two requests.
      nuvcore::threads::ScopedLock lock(mMutex);
      if (mFetch.TakeStaleLocked()) opener = mFetch.BeginFetchLocked();
    }
    // The mutex is released before the wait. The store below locks it too, possibly on another
    // thread, and a recursive mutex helps only the thread that already holds it, so waiting with
    // the lock held could block both for good.
    mFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
      // The opener moves on into the reply handlers, so the gate opens when they finish and also
      // when they are dropped without an answer.
      SendForOwner(*mSource, NamedRequest(RequestNames::kGetStillRanges, *mSource), std::move(handlers),
                   [](const ns::Variant* value) { return value ? static_cast<int>(ReadArray(*value).size()) : 0; },
                   [this](int count) {
                     nuvcore::threads::ScopedLock lock(mMutex);
                     mValue = count;
                   });
    });
    // The lock is taken again because another fetch may be storing a new value at this moment.
    nuvcore::threads::ScopedLock lock(mMutex);
    return mValue;
  }
  void MarkStale() {
    nuvcore::threads::ScopedLock lock(mMutex);
    mFetch.MarkStaleLocked();
  }

 private:
  boost::shared_ptr<ScriptedRequestSource> mSource;
  // Guards both the state of the gate and mValue; the gate's methods ending in Locked are called
  // with it held.
  nuvcore::threads::RecursiveMutex mMutex;
  OwnerFetchGate mFetch;
  // An array size is never negative, so -1 shows that no reply has been stored yet.
  int mValue = -1;
};

const std::u8string kStills(RequestNames::kGetStillRanges);

TEST(OwnerGateWait, ConcurrentCallersShareOneRequestAndLaterOnesSendNone) {
  const auto source = boost::make_shared<ScriptedRequestSource>();
  // The answer is held back until it is released, which keeps the first fetch open while the
  // second thread may arrive.
  source->Script(kStills, ScriptedAnswer::Value("[1, 2, 3]").Held());
  Owner owner(source);
  std::atomic<int> first{0}, second{0};
  {
    // A jthread joins when it is destroyed, so both loads have finished by the end of this block
    // and the results can be read after it.
    std::jthread a([&] { first = owner.Load(); });
    std::jthread b([&] { second = owner.Load(); });
    if (source->WaitForSent(1)) source->ReleaseHeld();
  }
  EXPECT_EQ(first.load(), 3);
  EXPECT_EQ(second.load(), 3);
  EXPECT_EQ(owner.Load(), 3);
  // Three calls to Load led to one request: the two threads shared it, and the third found the
  // value fresh.
  EXPECT_EQ(source->Sent(kStills), 1);
}

TEST(OwnerGateWait, AfterAnErrorOrAMalformedReplyNothingIsSentUntilStaleAgain) {
  for (ScriptedAnswer failing : {ScriptedAnswer::Error(), ScriptedAnswer::Value(R"({"a": 1})"), ScriptedAnswer::Drop()}) {
    SCOPED_TRACE(static_cast<int>(failing.kind));
    const auto source = boost::make_shared<ScriptedRequestSource>();
    source->Script(kStills, failing);
    Owner owner(source);
    // The stale mark is taken before the request goes out and a failure does not put it back, so
    // the second call sends nothing and returns -1 again.
    EXPECT_EQ(owner.Load(), -1);
    EXPECT_EQ(owner.Load(), -1);
    EXPECT_EQ(source->Sent(kStills), 1);
    // A better answer alone changes nothing; the next request goes out only after MarkStale.
    source->Script(kStills, ScriptedAnswer::Value("[1]"));
    owner.MarkStale();
    EXPECT_EQ(owner.Load(), 1);
    EXPECT_EQ(source->Sent(kStills), 2);
  }
}

TEST(OwnerGateWait, AStoreThatThrowsStillOpensTheGate) {
  const auto source = boost::make_shared<ScriptedRequestSource>();
  source->Script(kStills, ScriptedAnswer::Value("[]"));
  OwnerFetchGate fetch;
  // The gate is local to this test and no other thread can reach it yet, so the fetch begins
  // without a mutex.
  GateOpener opener = fetch.BeginFetchLocked();
  // If the exception left the gate shut, this call would not return and the test would hang, so
  // reaching the check below is itself the proof.
  fetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
    SendForOwner(*source, NamedRequest(RequestNames::kGetStillRanges, *source), std::move(handlers),
                 [](const ns::Variant*) { return 0; }, [](int) { throw std::runtime_error("store fault"); });
  });
  EXPECT_EQ(source->Sent(kStills), 1);
}

}  // namespace
