/*
 * Finds resources by the load base of the module that registered them. A registration resolves its
 * module with dladdr, files its set under a new token and removes it by that token when destroyed.
 * GetBinaryFromModule copies the bytes while holding the lock, so a registration cannot be
 * withdrawn in the middle of a copy.
 */
#include "nuvcore/utility/ModuleResources.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace nuvcore::utility {
namespace {

struct RegisteredSet {
  std::uint64_t token;
  ModuleHandle module;
  // Only a view is kept, so the array must outlive its registration.
  std::span<const ModuleResource> resources;
};

// Every registered set; a set lives until its registration is destroyed.
struct Registry {
  std::mutex mutex;
  std::uint64_t nextToken = 1;
  std::vector<RegisteredSet> sets;
};

Registry& TheRegistry() {
  // Built on first use, so static registrations can run in any order of initialization; being
  // complete before their constructors end, it also outlives them.
  static Registry registry;
  return registry;
}

char16_t FoldAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  // Texts of different length are unequal; FoldAscii turns K (75) into k (107) and leaves units
  // outside A to Z alone.
  return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace

ModuleHandle GetModuleHandleFromAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

ModuleResourceRegistration::ModuleResourceRegistration(const void* addressInModule,
                                                       std::span<const ModuleResource> resources) {
  const ModuleHandle module = GetModuleHandleFromAddress(addressInModule);
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  mToken = registry.nextToken++;
  // An address in no module is filed under null, which lookups reject, so that set is not found.
  registry.sets.push_back({mToken, module, resources});
}

ModuleResourceRegistration::~ModuleResourceRegistration() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::erase_if(registry.sets, [this](const RegisteredSet& set) { return set.token == mToken; });
}

bool GetBinaryFromModule(ModuleHandle module, std::u16string_view name, std::u16string_view type,
                         std::vector<std::uint8_t>& out) {
  if (module == nullptr) return false;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (const auto& set : registry.sets) {
    if (set.module != module) continue;
    for (const auto& resource : set.resources) {
      if (!SameIgnoringCase(resource.type, type) || !SameIgnoringCase(resource.name, name)) continue;
      out.assign(resource.bytes.begin(), resource.bytes.end());
      return true;
    }
  }
  return false;
}

}  // namespace nuvcore::utility
