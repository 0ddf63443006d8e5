#pragma once
// The importer module the host's media layer sees. There is one module object per
// process, in static storage: its 32-bit count starts at -10000000 (negative: no object
// built); acquiring it builds the object in place under the shared module mutex, and
// the last Release destroys it again under that mutex. The mutex is made on first use
// (racing makers both build one and install theirs with a compare-and-swap; the loser
// destroys its own) and is destroyed when the library is unloaded.
// Every slot may be called from any thread; acquisition and release may race.
#include <cstdint>

#include "Ketl/IMediaModule.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/threads/RecursiveMutex.h"

namespace VeyraMedia {

class VeyraMediaModule final : public Ketl::IMediaModule {
 public:
  // The count's value while no object is built.
  static constexpr std::int32_t kUnbuiltCount = -10000000;
  // The module's file type code, "VYRM".
  static constexpr std::uint32_t kFileTypeCode = 0x5659524D;

  // The class factory's create function: the module as a ZylUnknown reference in `out`
  // (replacing what it held). Throws Zyl::InterfaceNotFoundException if the module does
  // not answer ZylUnknown.
  static void CreateInstance(Zyl::InterfaceRef<ZylUnknown>& out);
  // A counted reference to the module, built if need be.
  static Zyl::InterfaceRef<VeyraMediaModule> Acquire();
  // The count as it is now (tests and diagnostics).
  static std::int32_t CurrentCount();
  // The process-wide module mutex, made on first use.
  static nuvcore::threads::RecursiveMutex& SharedMutex();

  std::int32_t AddRef() override;                                                           // 0
  std::int32_t Release() override;                                                          // 1
  ~VeyraMediaModule() override;                                                             // 2
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override;         // 3
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;  // 4
  nuvcore::utility::UTF16String GetModuleName() override;                                   // 5
  nuvcore::utility::UTF16String GetModuleDisplayName() override;                            // 6
  void GetFileTypes(Ketl::FileTypeList& ioFileTypes) override;                              // 7
  void Operation8() override;                                                               // 8
  std::int32_t GetModuleRevision() override;                                                // 9
  bool MatchesModuleRevision(std::int32_t inRevision) override;                             // 10
  std::uint32_t GetFileTypeCode() override;                                                 // 11
  bool QueryFlag12() override;                                                              // 12
  bool QueryFlag13() override;                                                              // 13
  bool QueryFlag14() override;                                                              // 14
  // 15 CreateMediaInfoDefault and 17 MatchesFileTypeText: the interface's own.
  Zyl::ResultCode CreateMediaInfo(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                  nuvcore::utility::UTF16String& ioPath, std::int32_t inArg3,
                                  Quor::BinaryData& ioPrefs, std::int32_t inArg5, std::int32_t inArg6,
                                  std::int32_t inArg7, std::int32_t inArg8, std::int32_t inArg9, std::int32_t inArg10,
                                  std::int32_t inArg11, bool inHasPrefs, bool inArg13) override;  // 16
  Zyl::InterfaceRef<Ketl::IMediaModule> GetModuleRef() override;                                 // 18

 private:
  VeyraMediaModule();
  static VeyraMediaModule* Object();
};

}  // namespace VeyraMedia
