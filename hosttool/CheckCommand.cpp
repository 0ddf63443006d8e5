// veyra-host check PROJECT [--source ID|NAME] [--item ID] [--json] [--host-kind N]:
// imports the linked clip and prints what the host asks to keep the tie sound: whether
// the clip has a circular dependency on an item (only with --item), whether its item
// contains links, and whether it wants maximum render quality.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "Hulm/ICircularDependencyOwner.h"
#include "LinkedClip.h"
#include "VeyraMedia/IVeyraMediaInfo.h"

namespace veyrahost {
namespace {

std::optional<nuvcore::utility::Guid> ItemOf(const Arguments& arguments) {
  const auto text = arguments.Value("item");
  if (!text) return std::nullopt;
  const auto item = nuvcore::utility::Guid::Parse(std::string_view(*text));
  if (!item) throw UsageError("option --item takes an identifier (8-4-4-4-12 hexadecimal digits), not \"" + *text + "\"");
  return item;
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

int RunCheck(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "item"}, {"json"});
  const std::string& project = arguments.Project("check");
  const std::optional<nuvcore::utility::Guid> item = ItemOf(arguments);
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  const Zyl::InterfaceRef<Hulm::IMediaInfo> info(&clip.Info());
  const auto owner = info.Query<Hulm::ICircularDependencyOwner>();
  const auto veyraInfo = info.Query<VeyraMedia::IVeyraMediaInfo>();
  if (!owner || !veyraInfo) throw HostError(Zyl::kResult_NoInterface, "The media info offers no link checks.");

  std::optional<bool> circular;
  if (item) circular = owner->HasCircularDependency(*item);
  const bool containsLink = veyraInfo->DoesSourceContainLink();
  const bool maximumQuality = veyraInfo->GetMaximumRenderQuality();

  if (arguments.Flag("json")) {
    nlohmann::ordered_json json;
    json["circularDependency"] = circular ? nlohmann::ordered_json(*circular) : nlohmann::ordered_json(nullptr);
    json["containsLink"] = containsLink;
    json["maximumRenderQuality"] = maximumQuality;
    std::cout << json.dump() << "\n";
    return 0;
  }
  std::cout << "circular dependency     " << (circular ? YesNo(*circular) + " (on " + item->AsStdString() + ")" : "not asked (no --item)")
            << "\ncontains links          " << YesNo(containsLink) << "\nmaximum render quality  " << YesNo(maximumQuality)
            << "\n";
  return 0;
}

}  // namespace veyrahost
