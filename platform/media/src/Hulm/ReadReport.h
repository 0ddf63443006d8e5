/*
 * Carries the message of a refused text back to the caller as a counted object.
 */
#pragma once
// Why the back-end refused a text (IReadReport). Fixed at creation; thread-safe.
#include "Zyl/CountedComponent.h"
#include "Hulm/IReadReport.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

class ReadReport final : public Zyl::CountedComponent<ReadReport, IReadReport> {
 public:
  // Typed as ZylUnknown to match the outReport of CreateObjectFromXML; the message is reached
  // through IReadReport.
  static Zyl::InterfaceRef<ZylUnknown> Create(nuvcore::utility::UTF8String message) {
    return Zyl::InterfaceRef<ZylUnknown>(new ReadReport(std::move(message)));
  }

  nuvcore::utility::UTF8String GetMessage() override { return mMessage; }

 private:
  explicit ReadReport(nuvcore::utility::UTF8String message) : mMessage(std::move(message)) {}
  ~ReadReport() override = default;

  // Const, so GetMessage can copy it without a lock.
  const nuvcore::utility::UTF8String mMessage;
};

}  // namespace Hulm
