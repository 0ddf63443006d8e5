// Callbacks bound to a component owner through its weak reference: they reach the
// owner while it lives, keep it alive while their handler runs, and do nothing at all
// once it is gone.
#include "link/OwnerBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <thread>

#include "FakeOperation.h"
#include "link/GateOpener.h"
#include "nuvcore/threads/Gate.h"

namespace {

using Zyl::InterfaceID;
using Zyl::InterfaceRef;

// The ID under which the owner answers for its own class; BindAnswer passes it along with the weak
// reference.
constexpr InterfaceID kOwnerClassID{0x5e1f0a01, 0x0b0d, 0x4c11, {0x90, 0, 0, 0, 0, 0, 0, 0x01}};

// What an owner writes, kept outside it so that the test can look after it is gone.
struct Observed {
  // Atomic because the handler runs on another thread than the test's checks.
  std::atomic<int> answers{0};
  std::atomic<bool> destroyed{false};
  VeyraMedia::CallGate openingGate = VeyraMedia::MakeCallGate();
};

// A component owner with weak references, shaped like a media info while it opens.
class Owner : public Zyl::IWeakReferenceCapable {
 public:
  static InterfaceRef<Owner> Create(Observed& observed) {
    return Zyl::BrokeredReferenceCount::Create<Owner, Zyl::IWeakReferenceCapable>(observed);
  }
  std::int32_t AddRef() override { return mReferences.AddRef(); }
  std::int32_t Release() override { return mReferences.Release(); }
  Zyl::ResultCode QueryInterface(const InterfaceID& iid, void** out) override {
    const auto result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const InterfaceID& iid, void** out) override {
    // All three IDs lead to the same base pointer. An unknown ID writes null, so the caller is not
    // left with an old pointer.
    if (iid == ZylUnknown::kIID || iid == Zyl::IWeakReferenceCapable::kIID || iid == kOwnerClassID) {
      *out = static_cast<Zyl::IWeakReferenceCapable*>(this);
      return Zyl::kResult_Success;
    }
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }

  // The handler: stores the answer, then opens the opening gate as its last step.
  void OnAnswer(int value) {
    // Adds instead of assigning, so a handler run twice shows: two answers of 5 would give 10.
    mObserved.answers += value;
    // Opened after the answer is stored, so whoever passes the gate finds the answer in place.
    mObserved.openingGate->Open();
  }

 private:
  friend class Zyl::BrokeredReferenceCount;
  Owner(const Zyl::WeakReference& references, Observed& observed) : mReferences(references), mObserved(observed) {}
  ~Owner() override { mObserved.destroyed = true; }

  Zyl::BrokeredReferenceCount mReferences;
  // Must outlive the owner, whose destructor still writes to it; the tests therefore declare
  // Observed before the owner.
  Observed& mObserved;
};

// Only the weak reference goes into the callback. The owner's lifetime stays with the caller's
// InterfaceRef, even while the callback is pending.
auto BindAnswer(const InterfaceRef<Owner>& owner) {
  return VeyraMedia::BindToOwner(VeyraMedia::WeakOwner<Owner>(owner->GetWeakReference(), kOwnerClassID),
                                 [](Owner& o, int value) { o.OnAnswer(value); });
}

TEST(OwnerBoundTest, ACallbackReachesALivingOwner) {
  Observed observed;
  auto owner = Owner::Create(observed);
  FakeOperation<int> operation;
  operation.Start(BindAnswer(owner));
  // Returns after the answering thread has ended, so the checks below need no wait of their own.
  operation.Answer(5);
  EXPECT_EQ(observed.answers, 5);
  EXPECT_TRUE(observed.openingGate->IsOpen());
}

TEST(OwnerBoundTest, ACallbackAfterTheOwnerDiedWritesNothingAndOpensNothing) {
  Observed observed;
  FakeOperation<int> operation;
  {
    auto owner = Owner::Create(observed);
    operation.Start(BindAnswer(owner));
  }
  // Proves that the pending callback did not keep the owner alive; otherwise the checks after the
  // answer would say nothing about a dead owner.
  ASSERT_TRUE(observed.destroyed);
  operation.Answer(5);
  EXPECT_EQ(observed.answers, 0);
  EXPECT_FALSE(observed.openingGate->IsOpen());
}

TEST(OwnerBoundTest, TheOwnerLivesUntilTheHandlerReturns) {
  Observed observed;
  auto owner = Owner::Create(observed);
  nuvcore::threads::Gate entered;
  nuvcore::threads::Gate release;
  auto handler = [&](Owner& o, int value) {
    entered.Open();
    testwait::PassThrough(release, "the test to release the handler");
    o.OnAnswer(value);
  };
  auto callback =
      VeyraMedia::BindToOwner(VeyraMedia::WeakOwner<Owner>(owner->GetWeakReference(), kOwnerClassID), handler);
  std::jthread linkThread([&] { callback(3); });
  testwait::PassThrough(entered, "the handler to be entered");
  // Drops the test's reference while the handler is held at the second gate, so what keeps the
  // owner alive now is the running callback.
  owner.Reset();
  EXPECT_FALSE(observed.destroyed);
  release.Open();
  // The join comes before the check because the callback lets go of the owner on that thread,
  // after the handler has returned.
  linkThread.join();
  EXPECT_TRUE(observed.destroyed);
  EXPECT_EQ(observed.answers, 3);
}

TEST(OwnerBoundTest, AnyResolveFunctionPlugsIn) {
  struct Plain {
    int value = 0;
  };
  auto plain = boost::make_shared<Plain>();
  auto callback = VeyraMedia::BindToOwner([weak = boost::weak_ptr<Plain>(plain)] { return weak.lock(); },
                                          [](Plain& p, int v) { p.value = v; });
  callback(4);
  EXPECT_EQ(plain->value, 4);
  const boost::weak_ptr<Plain> watch = plain;
  plain.reset();
  // The lock now yields null, so the handler must not run; the expired watch shows that the
  // callback held no strong reference between calls.
  callback(6);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
