/*
 * Makes a completion flag that one party sets and others poll. It starts false, and MarkComplete
 * may be called repeatedly; nothing here sets it back, so a true answer stays true.
 */
#include "Ketl/ProjectLoadStatus.h"

#include <atomic>

#include "Zyl/CountedComponent.h"

namespace Ketl {

namespace {

// Thread-safe: the flag is atomic.
class LoadStatus final : public Zyl::CountedComponent<LoadStatus, Hulm::IProjectLoadStatus> {
 public:
  bool IsComplete() override { return mComplete.load(); }
  void MarkComplete() override { mComplete.store(true); }

 private:
  std::atomic<bool> mComplete{false};
};

}  // namespace

Zyl::InterfaceRef<Hulm::IProjectLoadStatus> ProjectLoadStatus::Create() {
  return Zyl::InterfaceRef<Hulm::IProjectLoadStatus>(new LoadStatus());
}

}  // namespace Ketl
