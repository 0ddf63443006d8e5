#pragma once
// The properties of a project or project item: values by key, some of them read-only.
// Slots after ZylUnknown's five: 5 GetValue, 6 SetValue, 7 CompleteSet,
// 8 WouldOverrideReadOnly, 9 GetStationID. Thread-safe: any slot from any thread.
#include <cstdint>

#include "Hulm/SerializeableValue.h"
#include "Zyl/Results.h"
#include "Zyl/StationRegistry.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/ImmutableString.h"

namespace Hulm {

// Flags of SetValue and WouldOverrideReadOnly.
inline constexpr std::uint32_t kPropertyFlag_None = 0;
// SetValue: the stored value becomes read-only.
inline constexpr std::uint32_t kPropertyFlag_ReadOnly = 1;
// SetValue may replace a read-only value; WouldOverrideReadOnly then answers false.
inline constexpr std::uint32_t kPropertyFlag_OverrideReadOnly = 2;

struct IPropertyContainer : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x01c280dd, 0x8442, 0x4d44, {0x88, 0x7e, 0x11, 0x46, 0x93, 0x9d, 0x2a, 0xe8}};

  // Copies the value of the key into outValue and answers true; answers false and
  // leaves outValue untouched when the key has no value.
  virtual bool GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) = 0;  // 5
  // Stores the value (at once: GetValue sees it) and notes the key as changed until
  // CompleteSet. A read-only value that differs is kept, and the answer is
  // kResult_Failure, unless the flags hold kPropertyFlag_OverrideReadOnly.
  virtual Zyl::ResultCode SetValue(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                                   std::uint32_t flags) = 0;  // 6
  // Ends a set of SetValue calls: unless quiet, broadcasts a PropertiesChangedMessage
  // naming the changed keys to GetStationID; then forgets them. Nothing is sent when
  // nothing changed.
  virtual void CompleteSet(bool quiet) = 0;  // 7
  // True when SetValue with these arguments would replace a read-only value by a
  // different one (an equal value overrides nothing).
  virtual bool WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                                     std::uint32_t flags) = 0;  // 8
  // The station that hears about this container's properties.
  virtual Zyl::StationID GetStationID() = 0;  // 9
};

}  // namespace Hulm
