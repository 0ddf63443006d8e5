#include "Ketl/MediaModuleRegistry.h"

#include <algorithm>
#include <mutex>

#include "Zyl/CountedComponent.h"

namespace Ketl {
namespace {

// The one registry object of the process, made on first use and never destroyed: a
// reference is taken here and never given back, since modules may still reach the
// registry while the process's statics go.
class RegistryComponent final : public Zyl::CountedComponent<RegistryComponent, IMediaModuleRegistry> {
 public:
  static RegistryComponent& Instance() {
    static RegistryComponent* const registry = [] {
      auto* made = new RegistryComponent;
      made->AddRef();
      return made;
    }();
    return *registry;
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
