/*
 * Translates between Operation values and their names through one table indexed by the
 * enumerator's number, so both directions agree.
 */
#include "linkwire/Operation.h"

#include <array>

namespace veyra {
namespace {

// Position is meaning here: entry 0 names the operation whose value is 0, so the order must match
// the enum.
constexpr std::array<std::string_view, kOperationCount> kNames = {
    "CreateVeyraServer", "Connect",          "GetFileServer",    "CreateFileServerLink", "OpenProject",
    "OpenUbiqaAsset",    "OpenFile",         "GetSource",        "IsSourceLinked",       "GetItemsAsXML",
    "GetVideoRenderer",  "GetAudioRenderer", "RenderXMP",        "SendRequest",          "DoesSourceContainLink",
    "RenderVideo",       "CancelVideoRender", "RenderAudio",
};

}  // namespace

std::string_view OperationName(Operation operation) {
  const auto index = static_cast<std::size_t>(operation);
  return index < kNames.size() ? kNames[index] : std::string_view();
}

// Compares exactly, including case, and gives nullopt for an unlisted name.
std::optional<Operation> OperationFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Operation>(i);
  return std::nullopt;
}

}  // namespace veyra
