#pragma once
// The host's media back-end: makes project objects from their XML form.
// Slots after ZylUnknown's five: 5 CreateObjectFromXML, 6 GetStationID. Thread-safe.
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"
#include "Zyl/StationRegistry.h"
#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {

struct IBackend : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x29ba3c4b, 0x95c2, 0x414a, {0xb8, 0x17, 0x9b, 0x42, 0xfb, 0xb5, 0xb7, 0x16}};

  // Makes an object of the named type from its XML. The back-end of this stand-in
  // knows the type "Project" (an IProject from the items XML of
  // docs/link-project-format.md). On success (0) outObject holds the object and
  // outReport is emptied; otherwise outObject is emptied, outReport holds an
  // IReadReport saying why, a level-0 trace line in category "Hulm" says the same, and
  // the answer is kResult_Failure (kResult_NotSupported for an unknown type).
  virtual Zyl::ResultCode CreateObjectFromXML(const nuvcore::utility::UTF8String& xml,
                                              const nuvcore::utility::ImmutableString& typeName,
                                              Zyl::InterfaceRef<ZylUnknown>& outObject,
                                              Zyl::InterfaceRef<ZylUnknown>& outReport) = 0;  // 5
  // The station that the property containers of the back-end's projects report
  // (IPropertyContainer::GetStationID): a host subscribes to it once to hear about the
  // properties of every project it imports. Registered for the back-end's life.
  virtual Zyl::StationID GetStationID() = 0;  // 6
};

}  // namespace Hulm
