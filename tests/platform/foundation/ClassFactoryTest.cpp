/*
 * Exercises the process-wide class factory: registering a class under an identifier, creating
 * instances through its create function, and reading back its name and categories. The create
 * functions mostly build a small counted object whose value tells which registration made it.
 * Because the factory's table outlives a single test, the fixture unregisters the identifiers the
 * tests use, and every test draws its identifiers from that range.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Zyl/ClassFactory.h"
#include "Zyl/Exceptions.h"

namespace {

using Zyl::ClassFactory;
using Zyl::InterfaceID;
using Zyl::InterfaceRef;

struct ICounter : ZylUnknown {
  static constexpr InterfaceID kIID{0x2c1d3b22, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};
  virtual int Value() = 0;
};

// A plainly counted test object.
class Counter : public ICounter {
 public:
  // A new object has a count of zero and belongs to nobody until the first InterfaceRef takes it.
  explicit Counter(int value) : mValue(value) {}
  std::int32_t AddRef() override { return ++mCount; }
  std::int32_t Release() override {
    // The result is kept in a local because mCount is gone after the delete. The atomic decrement
    // hands zero to one caller only, so the object is deleted once.
    const int left = --mCount;
    if (left == 0) delete this;
    return left;
  }
  Zyl::ResultCode QueryInterface(const InterfaceID& iid, void** out) override {
    const auto r = QueryInterfaceNoAddRef(iid, out);
    // Only a successful query adds a reference, so a caller has nothing to release after a refused
    // one.
    if (Zyl::Succeeded(r)) AddRef();
    return r;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const InterfaceID& iid, void** out) override {
    // One pointer serves both identifiers, since ICounter derives singly from ZylUnknown.
    if (iid == ICounter::kIID || iid == ZylUnknown::kIID) {
      *out = static_cast<ICounter*>(this);
      return Zyl::kResult_Success;
    }
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  int Value() override { return mValue; }

 private:
  std::atomic<int> mCount{0};
  int mValue;
};

// Identifiers differ only in n, so a test picks a class by a small number. Classes use numbers
// below 64, which TearDown clears; 0xCA (202) names a category and is never registered as a class.
Zyl::ClassID TestClassID(std::uint16_t n) { return Zyl::ClassID{0x2c1d3b22, n, 0x4111, {0x80, 0, 0, 0, 0, 0, 0, 0x22}}; }

void MakeCounter(InterfaceRef<ZylUnknown>& out, int value) { out = InterfaceRef<ZylUnknown>(new Counter(value)); }

void CategoryA(Zyl::ClassCategoryList& out) { out.push_back(TestClassID(0xCA)); }

class ClassFactoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Without this a class left by one test would make a later registration of the same number
    // fail, for instance when the tests are repeated in one process. Numbers that were never
    // registered are passed as well. A new test needing a number of 64 or more must widen the
    // loop.
    for (std::uint16_t n = 1; n < 64; ++n) ClassFactory::UnregisterZylClass(TestClassID(n));
  }
};

TEST_F(ClassFactoryTest, RegisteredClassCreatesInstances) {
  ASSERT_TRUE(ClassFactory::RegisterZylClass(TestClassID(1), "kTestClassID", "Counter",
                                             [](InterfaceRef<ZylUnknown>& out) { MakeCounter(out, 42); },
                                             ZylGetClassCategories));
  EXPECT_TRUE(ClassFactory::IsRegistered(TestClassID(1)));
  EXPECT_EQ(ClassFactory::GetClassName(TestClassID(1)), "Counter");
  auto counter = Zyl::CreateClassInstanceRef<ICounter>(TestClassID(1));
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->Value(), 42);
  EXPECT_TRUE(ClassFactory::GetClassCategories(TestClassID(1)).empty());
}

TEST_F(ClassFactoryTest, DuplicateRegistrationIsRefusedAndTheFirstStays) {
  ASSERT_TRUE(ClassFactory::RegisterZylClass(TestClassID(2), "k", "First",
                                             [](InterfaceRef<ZylUnknown>& out) { MakeCounter(out, 1); }, CategoryA));
  // Name, value and categories all differ from the first registration, so the checks below would
  // show any part of it being overwritten.
  EXPECT_FALSE(ClassFactory::RegisterZylClass(TestClassID(2), "k", "Second",
                                              [](InterfaceRef<ZylUnknown>& out) { MakeCounter(out, 2); }, nullptr));
  EXPECT_EQ(ClassFactory::GetClassName(TestClassID(2)), "First");
  EXPECT_EQ(Zyl::CreateClassInstanceRef<ICounter>(TestClassID(2))->Value(), 1);
  EXPECT_EQ(ClassFactory::GetClassCategories(TestClassID(2)), Zyl::ClassCategoryList{TestClassID(0xCA)});
}

TEST_F(ClassFactoryTest, UnknownClassGivesAnEmptyReference) {
  EXPECT_FALSE(Zyl::CreateClassInstanceRef(TestClassID(3)));
  EXPECT_FALSE(Zyl::CreateClassInstanceRef<ICounter>(TestClassID(3)));
  // An empty create function is refused at registration, although the identifier is free.
  EXPECT_FALSE(ClassFactory::RegisterZylClass(TestClassID(3), "k", "Empty", Zyl::ClassCreateFunction(), nullptr));
}

TEST_F(ClassFactoryTest, CreateFunctionExceptionsPassThrough) {
  ASSERT_TRUE(ClassFactory::RegisterZylClass(
      TestClassID(4), "k", "NoUnknown", [](InterfaceRef<ZylUnknown>&) { throw Zyl::InterfaceNotFoundException(); },
      nullptr));
  // Caught by hand and not with EXPECT_THROW, so that the message can be checked too.
  try {
    Zyl::CreateClassInstanceRef(TestClassID(4));
    FAIL();
  } catch (const Zyl::InterfaceNotFoundException& e) {
    EXPECT_STREQ(e.what(), "The requested interface has not been registered.");
  }
}

TEST_F(ClassFactoryTest, CreateFunctionMayUseTheFactory) {
  ASSERT_TRUE(ClassFactory::RegisterZylClass(TestClassID(5), "k", "Inner",
                                             [](InterfaceRef<ZylUnknown>& out) { MakeCounter(out, 5); }, nullptr));
  // Creating class 6 calls back into the factory for class 5 while the outer creation is still
  // running. A factory that held a non-recursive lock across the create function would hang here.
  ASSERT_TRUE(ClassFactory::RegisterZylClass(
      TestClassID(6), "k", "Outer",
      [](InterfaceRef<ZylUnknown>& out) { out = Zyl::CreateClassInstanceRef(TestClassID(5)); }, nullptr));
  EXPECT_EQ(Zyl::CreateClassInstanceRef<ICounter>(TestClassID(6))->Value(), 5);
}

// Many threads register the same identifiers: each identifier is won exactly once.
TEST_F(ClassFactoryTest, ConcurrentRegistrationHasOneWinnerPerClass) {
  constexpr int kThreads = 8;
  // Numbers 10 to 49, inside the range TearDown clears.
  constexpr std::uint16_t kClasses = 40;
  std::atomic<int> wins{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the thread runs; the other captures
    // outlive the threads.
    threads.emplace_back([&, t] {
      for (std::uint16_t n = 10; n < 10 + kClasses; ++n) {
        if (ClassFactory::RegisterZylClass(TestClassID(n), "k", "Racer",
                                           [t](InterfaceRef<ZylUnknown>& out) { MakeCounter(out, t); }, nullptr))
          ++wins;
        // Whether this thread won or lost, the class must be usable as soon as the call returns: a
        // refusal means that another thread's entry is already in place.
        EXPECT_TRUE(Zyl::CreateClassInstanceRef<ICounter>(TestClassID(n)));
      }
    });
  }
  // All threads must end before wins is read. Of 320 attempts (8 threads, 40 classes), 40 may
  // succeed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wins, kClasses);
}

}  // namespace
