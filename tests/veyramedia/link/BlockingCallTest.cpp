// The per-call, chained and reused-gate waits of the blocking adapter, under real
// threads: the caller blocks until the callback has stored its answer, success needs
// status 0 (and a pointer), and late, doubled or dropped callbacks do no harm.
#include "link/BlockingCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <stdexcept>
#include <thread>

#include "FakeOperation.h"
#include "link/ReusedCallGate.h"
#include "nuvcore/utility/Strings.h"

namespace {

using VeyraMedia::CallCompletion;
using veyra::ConnectionStatus;

struct Thing {
  int id = 0;
};
using ThingPtr = boost::shared_ptr<Thing>;
using ThingOperation = FakeOperation<ConnectionStatus, ThingPtr>;

ThingPtr MakeThing(int id) { return boost::make_shared<Thing>(Thing{id}); }

// A caller on its own thread, as a host thread calling into the plug-in.
class Caller {
 public:
  template <class Body>
  explicit Caller(Body body) : mThread([this, body] {
      body();
      mReturned = true;
    }) {}
  ~Caller() { Join(); }
  void Join() {
    if (mThread.joinable()) mThread.join();
  }
  bool Returned() const { return mReturned; }

 private:
  std::atomic<bool> mReturned{false};
  std::jthread mThread;
};

TEST(BlockingCallTest, PointerResultsNeedStatusZeroAndAPointer) {
  const struct {
    const char* name;
    ConnectionStatus status;
    bool withPointer;
    bool succeeds;
  } cases[] = {
      {"success", veyra::kConnectionStatus_Success, true, true},
      {"status 0 with an empty pointer", veyra::kConnectionStatus_Success, false, false},
      {"failure status with a pointer", veyra::kConnectionStatus_NotFound, true, false},
      {"failure status without a pointer", veyra::kConnectionStatus_Failed, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThingOperation operation;
    const ThingPtr before = MakeThing(1);
    ThingPtr out = before;
    Zyl::ResultCode code = 12345;
    Caller caller([&] { code = VeyraMedia::CallForPointer([&](auto holder) { operation.Start(holder); }, out); });
    operation.WaitForStarts(1);
    EXPECT_FALSE(caller.Returned());
    const ThingPtr answer = c.withPointer ? MakeThing(2) : ThingPtr();
    operation.Answer(c.status, answer);
    caller.Join();
    EXPECT_EQ(code, c.succeeds ? Zyl::kResult_Success : Zyl::kResult_Failure);
    EXPECT_EQ(out, c.succeeds ? answer : before);
  }
}

TEST(BlockingCallTest, ValueResultsNeedStatusZero) {
  for (const ConnectionStatus status : {veyra::kConnectionStatus_Success, veyra::kConnectionStatus_TransportFailed}) {
    SCOPED_TRACE(status);
    FakeOperation<ConnectionStatus, nuvcore::utility::UTF8String> operation;
    nuvcore::utility::UTF8String out = u8"before";
    Zyl::ResultCode code = 0;
    Caller caller([&] { code = VeyraMedia::CallForValue([&](auto holder) { operation.Start(holder); }, out); });
    operation.WaitForStarts(1);
    operation.Answer(status, u8"<items/>");
    caller.Join();
    EXPECT_EQ(code, status == 0 ? Zyl::kResult_Success : Zyl::kResult_Failure);
    EXPECT_EQ(out, status == 0 ? u8"<items/>" : u8"before");
  }
}

TEST(BlockingCallTest, ACallbackOfAnyShapeCompletesTheCall) {
  // Shaped like an audio render answer: request identifier, block, status last.
  FakeOperation<int, ThingPtr, std::int32_t> operation;
  ThingPtr out;
  Zyl::ResultCode code = 0;
  Caller caller([&] {
    code = VeyraMedia::CallAndWait<ThingPtr>(
        [&](CallCompletion<ThingPtr> completion) {
          operation.Start([completion](int, ThingPtr block, std::int32_t status) { completion.Finish(status == 0, block); });
        },
        out);
  });
  operation.WaitForStarts(1);
  const ThingPtr block = MakeThing(3);
  operation.Answer(7, block, 0);
  caller.Join();
  EXPECT_EQ(code, Zyl::kResult_Success);
  EXPECT_EQ(out, block);
}

TEST(BlockingCallTest, ADroppedCallbackReleasesTheCallerWithAFailure) {
  ThingOperation operation;
  ThingPtr out;
  Zyl::ResultCode code = 0;
  Caller caller([&] { code = VeyraMedia::CallForPointer([&](auto holder) { operation.Start(holder); }, out); });
  operation.WaitForStarts(1);
  std::jthread([callback = operation.Take()]() mutable { callback.clear(); });
  caller.Join();
  EXPECT_EQ(code, Zyl::kResult_Failure);
  EXPECT_EQ(out, nullptr);
}

TEST(BlockingCallTest, LateAndRepeatedCallbacksWriteNothing) {
  ThingOperation operation;
  const ThingPtr first = MakeThing(1);
  ThingPtr out;
  {
    Caller caller([&] { VeyraMedia::CallForPointer([&](auto holder) { operation.Start(holder); }, out); });
    operation.WaitForStarts(1);
    const auto callback = operation.Take();
    ThingOperation::AnswerOnThread(callback, 0, first);
    caller.Join();
    // The caller has returned; the link client may still call its copy again.
    ThingOperation::AnswerOnThread(callback, 0, MakeThing(2));
  }
  EXPECT_EQ(out, first);
}

TEST(BlockingCallTest, AStartThatThrowsLeavesWithoutWaiting) {
  ThingOperation operation;
  ThingPtr out;
  EXPECT_THROW(VeyraMedia::CallForPointer(
                   [&](auto holder) {
                     operation.Start(holder);
                     throw std::runtime_error("start failed");
                   },
                   out),
               std::runtime_error);
  operation.Answer(0, MakeThing(1));
  EXPECT_EQ(out, nullptr);
}

TEST(BlockingCallTest, AStartWithNothingToCallReturnsAFailureAtOnce) {
  const ThingPtr before = MakeThing(1);
  ThingPtr out = before;
  EXPECT_EQ(VeyraMedia::CallForPointer([](auto) {}, out), Zyl::kResult_Failure);
  EXPECT_EQ(out, before);
}

// Connect, then open with the same completion: the last holder of the chain, or the
// first one that fails, opens the gate.
TEST(BlockingCallTest, ChainedCallsShareOneGateAndOutput) {
  const struct {
    const char* name;
    ConnectionStatus connectStatus;
    bool openStarts;
    bool openGivesProject;
    bool succeeds;
  } cases[] = {
      {"both succeed", 0, true, true, true},
      {"connect fails", veyra::kConnectionStatus_Failed, false, false, false},
      {"open gives no project", 0, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThingOperation connect;
    ThingOperation open;
    ThingPtr project;
    Zyl::ResultCode code = 0;
    Caller caller([&] {
      code = VeyraMedia::CallAndWait<ThingPtr>(
          [&](CallCompletion<ThingPtr> completion) {
            connect.Start([&open, completion](ConnectionStatus status, ThingPtr server) {
              if (status != 0 || !server) return completion.Fail();
              open.Start(VeyraMedia::PointerHolder(completion));
            });
          },
          project);
    });
    connect.WaitForStarts(1);
    connect.Answer(c.connectStatus, MakeThing(10));
    if (c.openStarts) {
      open.WaitForStarts(1);
      EXPECT_FALSE(caller.Returned());
      open.Answer(0, c.openGivesProject ? MakeThing(20) : ThingPtr());
    }
    caller.Join();
    EXPECT_EQ(open.Starts(), c.openStarts ? 1 : 0);
    EXPECT_EQ(code, c.succeeds ? Zyl::kResult_Success : Zyl::kResult_Failure);
    EXPECT_EQ(project != nullptr, c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(project->id, 20);
    }
  }
}

TEST(BlockingCallTest, AReusedGateIsClosedAgainForEachCall) {
  ThingOperation operation;
  VeyraMedia::ReusedCallGate gate;
  ThingPtr first;
  ThingPtr second;
  Zyl::ResultCode firstCode = 0;
  Zyl::ResultCode secondCode = 0;
  Caller caller([&] {
    firstCode = gate.CallForPointer([&](auto holder) { operation.Start(holder); }, first);
    secondCode = gate.CallForPointer([&](auto holder) { operation.Start(holder); }, second);
  });
  operation.WaitForStarts(1);
  const auto firstCallback = operation.Take();
  ThingOperation::AnswerOnThread(firstCallback, 0, MakeThing(1));
  operation.WaitForStarts(2);
  // A repeated answer of the first call must neither open the gate for the second
  // call nor write its output.
  ThingOperation::AnswerOnThread(firstCallback, 0, MakeThing(99));
  EXPECT_FALSE(caller.Returned());
  operation.Answer(0, MakeThing(2));
  caller.Join();
  EXPECT_EQ(firstCode, Zyl::kResult_Success);
  EXPECT_EQ(secondCode, Zyl::kResult_Success);
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(second->id, 2);
}

TEST(BlockingCallTest, AReusedGateReportsEachCallsOwnFailure) {
  ThingOperation operation;
  VeyraMedia::ReusedCallGate gate;
  ThingPtr first;
  ThingPtr second;
  Zyl::ResultCode firstCode = 0;
  Zyl::ResultCode secondCode = 0;
  Caller caller([&] {
    firstCode = gate.CallForPointer([&](auto holder) { operation.Start(holder); }, first);
    secondCode = gate.CallForPointer([&](auto holder) { operation.Start(holder); }, second);
  });
  operation.WaitForStarts(1);
  operation.Answer(veyra::kConnectionStatus_Failed, ThingPtr());
  operation.WaitForStarts(2);
  operation.Answer(0, MakeThing(2));
  caller.Join();
  EXPECT_EQ(firstCode, Zyl::kResult_Failure);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(secondCode, Zyl::kResult_Success);
  EXPECT_EQ(second->id, 2);
}

TEST(BlockingCallTest, AReusedGateSurvivesAStartThatThrows) {
  ThingOperation operation;
  VeyraMedia::ReusedCallGate gate;
  ThingPtr first;
  EXPECT_THROW(gate.CallForPointer(
                   [&](auto holder) {
                     operation.Start(holder);
                     throw std::runtime_error("start failed");
                   },
                   first),
               std::runtime_error);
  const auto lateCallback = operation.Take();

  ThingPtr second;
  Zyl::ResultCode code = 0;
  Caller caller([&] { code = gate.CallForPointer([&](auto holder) { operation.Start(holder); }, second); });
  operation.WaitForStarts(2);
  // The failed call's callback arrives late: it must not end the next call.
  ThingOperation::AnswerOnThread(lateCallback, 0, MakeThing(1));
  EXPECT_FALSE(caller.Returned());
  operation.Answer(0, MakeThing(2));
  caller.Join();
  EXPECT_EQ(code, Zyl::kResult_Success);
  EXPECT_EQ(second->id, 2);
  EXPECT_EQ(first, nullptr);
}

}  // namespace
