#pragma once
// The back-end of this stand-in: makes projects from items XML
// (ProjectItemsXmlReader). Its station is registered for its life. Thread-safe.
#include "Zyl/CountedComponent.h"
#include "Hulm/IBackend.h"
#include "Zyl/StationUtils.h"

namespace Hulm {

class XmlBackend final : public Zyl::CountedComponent<XmlBackend, IBackend> {
 public:
  static Zyl::InterfaceRef<IBackend> Create();

  Zyl::ResultCode CreateObjectFromXML(const nuvcore::utility::UTF8String& xml,
                                      const nuvcore::utility::ImmutableString& typeName,
                                      Zyl::InterfaceRef<ZylUnknown>& outObject,
                                      Zyl::InterfaceRef<ZylUnknown>& outReport) override;
  Zyl::StationID GetStationID() override { return mStation.GetStationID(); }

 private:
  XmlBackend() = default;
  ~XmlBackend() override = default;

  Zyl::StationUtils::ManagedStation mStation;
};

}  // namespace Hulm
