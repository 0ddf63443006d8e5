// Zyl::CountedComponent, the one reference count of the stand-ins' component objects:
// each listed interface answers its query with a reference, ZylUnknown answers the
// first, the last release from any thread deletes the object exactly once, and a class
// that answers one more identifier keeps the table for the rest.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Zyl/CountedComponent.h"
#include "Zyl/InterfaceRef.h"

namespace {

struct IFirst : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x7c1e0001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
  virtual int First() = 0;
};
struct ISecond : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x7c1e0002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
  virtual int Second() = 0;
};
constexpr Zyl::InterfaceID kClassID{0x7c1e0003, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
constexpr Zyl::InterfaceID kOther{0x7c1e0004, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};

class Counted final : public Zyl::CountedComponent<Counted, IFirst, ISecond> {
 public:
  explicit Counted(std::atomic<int>& deleted) : mDeleted(deleted) {}
  int First() override { return 1; }
  int Second() override { return 2; }
  // One identifier more, answered as IFirst; the table answers the rest.
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    if (iid == kClassID && out) {
      *out = static_cast<IFirst*>(this);
      return Zyl::kResult_Success;
    }
    return CountedComponent::QueryInterfaceNoAddRef(iid, out);
  }

 private:
  ~Counted() override { ++mDeleted; }
  std::atomic<int>& mDeleted;
};

TEST(CountedComponentTest, EveryListedInterfaceAnswersWithAReference) {
  std::atomic<int> deleted{0};
  {
    Zyl::InterfaceRef<IFirst> first(new Counted(deleted));
    void* out = nullptr;
    ASSERT_EQ(first->QueryInterface(ISecond::kIID, &out), Zyl::kResult_Success);
    Zyl::InterfaceRef<ISecond> second(static_cast<ISecond*>(out));
    second->Release();  // the reference the query added
    EXPECT_EQ(second->Second(), 2);
    ASSERT_EQ(first->QueryInterfaceNoAddRef(ZylUnknown::kIID, &out), Zyl::kResult_Success);
    EXPECT_EQ(out, static_cast<void*>(first.Get())) << "ZylUnknown is the first interface";
    ASSERT_EQ(second->QueryInterfaceNoAddRef(kClassID, &out), Zyl::kResult_Success);
    EXPECT_EQ(out, static_cast<void*>(first.Get()));
    EXPECT_EQ(first->QueryInterface(kOther, &out), Zyl::kResult_NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(first->QueryInterfaceNoAddRef(IFirst::kIID, nullptr), Zyl::kResult_Failure);
    first.Reset();
    EXPECT_EQ(deleted.load(), 0) << "the second interface still holds the object";
  }
  EXPECT_EQ(deleted.load(), 1);
}

TEST(CountedComponentTest, TheLastReleaseOnAnyThreadDeletesOnce) {
  std::atomic<int> deleted{0};
  for (int round = 0; round < 20; ++round) {
    Zyl::InterfaceRef<IFirst> object(new Counted(deleted));
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([copy = object] {
        for (int i = 0; i < 200; ++i) Zyl::InterfaceRef<IFirst> again = copy;
      });
    object.Reset();
  }
  EXPECT_EQ(deleted.load(), 20);
}

}  // namespace
