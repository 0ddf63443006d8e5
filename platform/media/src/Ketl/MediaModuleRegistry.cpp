/*
 * Keeps the process-wide list of media modules and finds a module by its file type code.
 * RegisterClass gives the class factory a function that hands out references to the single static
 * registry, so whoever creates the class shares one list. A mutex guards that list, and lookups
 * work on a copy taken under it. Clear empties the list but leaves the registry usable.
 */
#include "Ketl/MediaModuleRegistry.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace Ketl {
namespace {

// The one registry object of the process. It lives in static storage and is never
// deleted; its count only tells how many references are out.
class RegistryComponent final : public IMediaModuleRegistry {
 public:
  static RegistryComponent& Instance() {
    // Built once, on first use, even when several threads arrive together.
    static RegistryComponent registry;
    return registry;
  }

  std::int32_t AddRef() override { return mCount.fetch_add(1) + 1; }
  std::int32_t Release() override { return mCount.fetch_sub(1) - 1; }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {
    const auto result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    if (out == nullptr) return Zyl::kResult_Failure;
    if (iid == IMediaModuleRegistry::kIID || iid == ZylUnknown::kIID) {
      *out = static_cast<IMediaModuleRegistry*>(this);
      return Zyl::kResult_Success;
    }
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }

  Zyl::ResultCode RegisterMediaModule(Zyl::InterfaceRef<IMediaModule> inModule) override {
    if (!inModule) return Zyl::kResult_Failure;
    std::lock_guard lock(mMutex);
    // Registering a module again succeeds and changes nothing. The list keeps the order of first
    // registration, so when two modules share a code, FindMediaModule answers with the earlier
    // one.
    if (std::find(mModules.begin(), mModules.end(), inModule) == mModules.end()) mModules.push_back(inModule);
    return Zyl::kResult_Success;
  }

  std::vector<Zyl::InterfaceRef<IMediaModule>> GetMediaModules() override {
    std::lock_guard lock(mMutex);
    // The copy is made before the lock is released, and its references keep the modules alive even
    // if Clear runs meanwhile.
    return mModules;
  }

  Zyl::InterfaceRef<IMediaModule> FindMediaModule(std::uint32_t inCode) override {
    // Modules are asked outside the lock: their slots may take locks of their own.
    for (auto& module : GetMediaModules())
      if (module->GetFileTypeCode() == inCode) return module;
    return {};
  }

  void Clear() {
    // Declared before the lock and therefore destroyed after it: the references are dropped once
    // the mutex is free, so a module whose destructor calls the registry does not deadlock.
    std::vector<Zyl::InterfaceRef<IMediaModule>> dropped;
    std::lock_guard lock(mMutex);
    dropped.swap(mModules);
  }

 private:
  RegistryComponent() = default;
  ~RegistryComponent() override = default;

  std::atomic<std::int32_t> mCount{0};
  std::mutex mMutex;
  std::vector<Zyl::InterfaceRef<IMediaModule>> mModules;
};

void CreateRegistry(Zyl::InterfaceRef<ZylUnknown>& out) {
  out = Zyl::InterfaceRef<ZylUnknown>(static_cast<IMediaModuleRegistry*>(&RegistryComponent::Instance()));
}

}  // namespace

bool MediaModuleRegistry::RegisterClass() {
  return Zyl::ClassFactory::RegisterZylClass(kMediaModuleRegistryClassID, "kMediaModuleRegistryClassID",
                                             "MediaModuleRegistry", CreateRegistry, ZylGetClassCategories);
}

void MediaModuleRegistry::Clear() { RegistryComponent::Instance().Clear(); }

}  // namespace Ketl
