// veyra-host items PROJECT [--item GUID]... [--json]: imports the items of a Splica
// project into a host project through the plug-in's GetProjectItemsFromProject, the
// given items marked for import, and prints the items with the tags written.
#include <filesystem>
#include <iostream>
#include <mutex>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "Hulm/Backend.h"
#include "Hulm/OverrideReadOnlyPropertyWarningMessage.h"
#include "ItemsReport.h"
#include "LinkedClip.h"
#include "TraceReasons.h"
#include "veyra/LinkClient.h"
#include "Zyl/StationRegistry.h"
#include "nuvcore/utility/Guid.h"

namespace veyrahost {

namespace {

std::vector<nuvcore::utility::Guid> ItemIDs(const Arguments& arguments) {
  std::vector<nuvcore::utility::Guid> ids;
  for (const auto& text : arguments.Values("item")) {
    const auto id = nuvcore::utility::Guid::Parse(std::string_view(text));
    if (!id) throw UsageError("option --item needs an identifier such as 6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10, not \"" +
                              text + "\"");
    ids.push_back(*id);
  }
  return ids;
}

// Hears the read-only warnings on the back-end's station while it lives. They are
// broadcast on the importing thread; the lock keeps the collection sound either way.
class WarningCollector {
 public:
  WarningCollector()
      : mSubscription(Zyl::StationRegistry::Subscribe(Hulm::GetBackend()->GetStationID(),
                                                      [this](const Zyl::Message& message) { Hear(message); })) {}
  ~WarningCollector() { Zyl::StationRegistry::Unsubscribe(mSubscription); }
  WarningCollector(const WarningCollector&) = delete;
  WarningCollector& operator=(const WarningCollector&) = delete;

  std::vector<ReadOnlyWarning> Take() {
    const std::lock_guard lock(mMutex);
    return std::exchange(mWarnings, {});
  }

 private:
  void Hear(const Zyl::Message& message) {
    const auto* warning = Zyl::MessageCast<Hulm::OverrideReadOnlyPropertyWarningMessage>(message);
    if (!warning) return;
    const Hulm::SerializeableValue& value = warning->GetValue();
    std::string text = value.IsBool() ? (value.GetBool() ? "true" : "false")
                                      : nuvcore::utility::ToStdString(nuvcore::utility::View(value.GetText()));
    const std::lock_guard lock(mMutex);
    mWarnings.push_back({warning->GetItemID(), warning->GetKey().ToStdString(), std::move(text)});
  }

  std::mutex mMutex;
  std::vector<ReadOnlyWarning> mWarnings;
  const Zyl::SubscriptionID mSubscription;
};

std::string FailureSentence(const std::string& project, const std::string& reason) {
  std::string sentence = "The items of " + project + " could not be imported: ";
  if (!reason.empty()) return sentence + reason + (reason.ends_with(".") ? "" : ".");
  std::error_code error;
  if (!std::filesystem::is_regular_file(project, error)) return sentence + "the file does not exist.";
  // Without a server the file's kind cannot be judged: name the link's reason.
  if (const std::string link = veyra::LinkClient::LastConnectionError(); !link.empty())
    return sentence + "no render server could be reached: " + link + ".";
  return sentence + "the Splica render server did not open it (a Splica link project, .splx, is needed).";
}

}  // namespace

int RunItems(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"item"}, {"json"}, {"item"});
  const std::string& project = arguments.Project("items");
  const std::vector<nuvcore::utility::Guid> ids = ItemIDs(arguments);
  HostSession session(std::nullopt);
  WarningCollector warnings;
  // The back-end and the render server say why an import failed.
  TraceReasons reasons({"Hulm", "VeyraRenderServer"});
  Hulm::ProjectItemVector items;
  const Zyl::ResultCode code =
      session.Exports().GetProjectItemsFromProject(nuvcore::utility::ToUTF16(DialogPath(project)), ids, items);
  if (Zyl::Failed(code)) throw HostError(code, FailureSentence(project, reasons.Last()));
  const ItemsReport report = MakeItemsReport(project, items, warnings.Take());
  if (arguments.Flag("json")) {
    WriteItemsJSON(report, std::cout);
  } else {
    WriteItemsText(report, std::cout);
  }
  return 0;
}

}  // namespace veyrahost
