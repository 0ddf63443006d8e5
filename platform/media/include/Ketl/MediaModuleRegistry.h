#pragma once
// The host's media-module registry: the component under which importer modules are
// listed. The host registers its class with the class factory at start-up
// (MediaModuleRegistry::RegisterClass); plug-ins create an instance of
// kMediaModuleRegistryClassID and hand it their module. All instances share one
// process-wide list. Thread-safe.
#include <cstdint>
#include <vector>

#include "Ketl/IMediaModule.h"
#include "Zyl/ClassFactory.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"

namespace Ketl {

// Text form "da813742-e27b-4275-945b-0215ad0ba929".
inline constexpr Zyl::ClassID kMediaModuleRegistryClassID{
    0xda813742, 0xe27b, 0x4275, {0x94, 0x5b, 0x02, 0x15, 0xad, 0x0b, 0xa9, 0x29}};

struct IMediaModuleRegistry : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x71b51cf8, 0xb0d1, 0x44eb, {0x9c, 0xc7, 0xc1, 0x49, 0x96, 0x16, 0xc3, 0x15}};

  // Lists the module and keeps a reference to it. A module already listed (the same
  // object) is not listed twice and answers 0 again; an empty reference answers
  // 0xa00f0001. Any thread.
  virtual Zyl::ResultCode RegisterMediaModule(Zyl::InterfaceRef<IMediaModule> inModule) = 0;  // 5
  // The listed modules in the order they were registered. Any thread.
  virtual std::vector<Zyl::InterfaceRef<IMediaModule>> GetMediaModules() = 0;  // 6
  // The first listed module whose GetFileTypeCode is inCode; empty when none. Any thread.
  virtual Zyl::InterfaceRef<IMediaModule> FindMediaModule(std::uint32_t inCode) = 0;  // 7
};

class MediaModuleRegistry {
 public:
  // Host start-up: registers the registry class under kMediaModuleRegistryClassID.
  // Answers false when it is registered already. Any thread.
  static bool RegisterClass();
  // Host shut-down and tests: drops every listed module (their references are released
  // after the list's lock). Any thread.
  static void Clear();
};

}  // namespace Ketl
