/*
 * Keeps the single module object in static storage and rules its life by one atomic count, which
 * also tells whether the object exists. Acquire counts itself in, builds the object under the
 * mutex if the count is still negative, and hands out a counted reference. The Release that
 * reaches zero destroys the object and resets the count, so a later Acquire can build it afresh.
 * File type requests are passed on with the current application type, while several other slots
 * answer constants.
 */
#include "module/VeyraMediaModule.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "Tov/ApplicationType.h"
#include "VeyraMedia/Exports.h"
#include "Zyl/Exceptions.h"
#include "module/ModuleFileTypes.h"
#include "nuvcore/config/Localizer.h"
#include "resources/StringTables.h"

namespace VeyraMedia {
namespace {

alignas(VeyraMediaModule) unsigned char gStorage[sizeof(VeyraMediaModule)];
std::atomic<std::int32_t> gCount{VeyraMediaModule::kUnbuiltCount};
std::atomic<nuvcore::threads::RecursiveMutex*> gMutex{nullptr};

// Destroys the module mutex when the library is unloaded. A release that comes later
// still (from a host registry torn down after the library) makes a new one.
struct MutexReaper {
  ~MutexReaper() { std::unique_ptr<nuvcore::threads::RecursiveMutex> mutex(gMutex.exchange(nullptr)); }
} gMutexReaper;

}  // namespace

nuvcore::threads::RecursiveMutex& VeyraMediaModule::SharedMutex() {
  if (auto* mutex = gMutex.load()) return *mutex;
  auto made = std::make_unique<nuvcore::threads::RecursiveMutex>();
  nuvcore::threads::RecursiveMutex* installed = nullptr;
  // When another thread was first, the exchange writes that thread's pointer into installed, and
  // made frees the spare mutex on return.
  if (gMutex.compare_exchange_strong(installed, made.get())) return *made.release();
  return *installed;
}

VeyraMediaModule* VeyraMediaModule::Object() { return std::launder(reinterpret_cast<VeyraMediaModule*>(gStorage)); }

std::int32_t VeyraMediaModule::CurrentCount() { return gCount.load(); }

Zyl::InterfaceRef<VeyraMediaModule> VeyraMediaModule::Acquire() {
  // The first caller turns -10000000 into -9999999, which is still negative, so it goes on to
  // build. Counting in before the lock also keeps a concurrent Release from finding zero.
  if (gCount.fetch_add(1) + 1 < 0) {
    std::lock_guard lock(SharedMutex());
    // Checked again under the lock, because another thread may have built the object while this
    // one waited.
    if (gCount.load() < 0) {
      new (gStorage) VeyraMediaModule();
      // Adding 10000000 keeps the references counted meanwhile: with two threads waiting, -9999998
      // becomes 2. It comes after the construction, so that a count above zero means a finished
      // object.
      gCount.fetch_add(-kUnbuiltCount);
    }
  }
  Zyl::InterfaceRef<VeyraMediaModule> module(Object());
  // The reference object now holds its own count, so the provisional one from the top is given
  // back. This cannot reach zero, hence no call to Release.
  gCount.fetch_sub(1);
  return module;
}

void VeyraMediaModule::CreateInstance(Zyl::InterfaceRef<ZylUnknown>& out) {
  const auto module = Acquire();
  void* unknown = nullptr;
  // QueryInterface adds the reference that Adopt takes over without adding another. On a fresh
  // module the count goes from 1 to 2, then back to 1 when the local reference ends.
  if (Zyl::Failed(module->QueryInterface(ZylUnknown::kIID, &unknown)) || unknown == nullptr)
    throw Zyl::InterfaceNotFoundException();
  out = Zyl::InterfaceRef<ZylUnknown>::Adopt(static_cast<ZylUnknown*>(unknown));
}

VeyraMediaModule::VeyraMediaModule() { InstallStringTables(); }

VeyraMediaModule::~VeyraMediaModule() = default;

std::int32_t VeyraMediaModule::AddRef() { return gCount.fetch_add(1) + 1; }

std::int32_t VeyraMediaModule::Release() {
  const std::int32_t remaining = gCount.fetch_sub(1) - 1;
  if (remaining != 0) return remaining;
  // The count is set back before the destructor runs, with the lock held throughout. A thread that
  // acquires meanwhile sees a negative count, waits for the lock and then builds a new object in
  // the same storage.
  std::lock_guard lock(SharedMutex());
  std::int32_t expected = 0;
  // Fails when another thread took a new reference in between: the object stays.
  if (!gCount.compare_exchange_strong(expected, kUnbuiltCount)) return expected;
  Object()->~VeyraMediaModule();
  return 0;
}

Zyl::ResultCode VeyraMediaModule::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  const auto result = QueryInterfaceNoAddRef(iid, out);
  if (Zyl::Succeeded(result)) AddRef();
  return result;
}

Zyl::ResultCode VeyraMediaModule::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  if (out == nullptr) return Zyl::kResult_Failure;
  // The three identifiers share one pointer value. CreateInstance reads it back as a ZylUnknown,
  // so both types must begin at the same address.
  if (iid == Ketl::IMediaModule::kIID || iid == Ketl::kMediaModuleSecondaryIID || iid == ZylUnknown::kIID) {
    *out = static_cast<Ketl::IMediaModule*>(this);
    return Zyl::kResult_Success;
  }
  *out = nullptr;
  return Zyl::kResult_NoInterface;
}

nuvcore::utility::UTF16String VeyraMediaModule::GetModuleName() { return u"Veyra Media"; }

nuvcore::utility::UTF16String VeyraMediaModule::GetModuleDisplayName() {
  nuvcore::utility::UTF16String name;
  nuvcore::config::Localizer::Get().Localize(name, "$$$/VeyraMedia/ModuleDisplayName=Veyra Media");
  return name;
}

void VeyraMediaModule::GetFileTypes(Ketl::FileTypeList& ioFileTypes) {
  // The permission function is passed on uncalled, so that it runs only for the hosts it concerns.
  AppendModuleFileTypes(ioFileTypes, Tov::GetApplicationType(), AllowVeyraToOwnProjectType);
}

void VeyraMediaModule::Operation8() {}

std::int32_t VeyraMediaModule::GetModuleRevision() { return 1; }

bool VeyraMediaModule::MatchesModuleRevision(std::int32_t inRevision) { return inRevision == GetModuleRevision(); }

std::uint32_t VeyraMediaModule::GetFileTypeCode() { return kFileTypeCode; }

bool VeyraMediaModule::QueryFlag12() { return false; }
bool VeyraMediaModule::QueryFlag13() { return false; }
bool VeyraMediaModule::QueryFlag14() { return false; }

Zyl::InterfaceRef<Ketl::IMediaModule> VeyraMediaModule::GetModuleRef() {
  return Zyl::InterfaceRef<Ketl::IMediaModule>(this);
}

}  // namespace VeyraMedia
