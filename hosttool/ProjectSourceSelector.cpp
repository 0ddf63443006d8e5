#include "ProjectSourceSelector.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Zyl/PathUtils.h"
#include "nuvcore/utility/NearestNames.h"

namespace veyrahost {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const LinkProjectItems::Item* Find(const std::vector<LinkProjectItems::Item>& items, const nuvcore::utility::Guid& id) {
  for (const auto& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

// Why no item is named `wanted`: the nearest names, and the project's names, the first
// few of a long list only (a project of 500 items would give a line of kilobytes).
std::string NoItemNamed(const std::string& wanted, const std::vector<LinkProjectItems::Item>& items) {
  constexpr std::size_t kNamesShown = 5;
  std::string sentence = "The project has no item named " + Quoted(wanted);
  if (items.empty()) return sentence + "; it has no items.";
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.name);
  if (const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(wanted, names), true);
      !guess.empty())
    sentence += "; " + guess;
  std::string listed;
  for (std::size_t i = 0; i < std::min(names.size(), kNamesShown); ++i) listed += (i ? ", " : "") + Quoted(names[i]);
  if (names.size() > kNamesShown)
    listed += " and " + std::to_string(names.size() - kNamesShown) + " more (" + std::to_string(names.size()) + " items)";
  return sentence + " (it has " + listed + ").";
}

bool SameFile(const std::string& one, const std::string& other) {
  if (one == other) return true;
  std::error_code error;
  return std::filesystem::equivalent(one, other, error) && !error;
}

// A missing file (or a folder) is the plug-in's to refuse, with its own result code;
// the link is not asked about it.
bool ExistsOnDisk(const std::string& path) {
  return Zyl::PathUtils::ExistsOnDisk(nuvcore::utility::ToUTF16(path));
}

}  // namespace

ProjectSourceSelector::ProjectSourceSelector(std::optional<std::string> wanted) : mState(std::make_shared<State>()) {
  mState->wanted = std::move(wanted);
}

VeyraMedia::SelectSourceFunction ProjectSourceSelector::Function() {
  return [state = mState](nuvcore::utility::UTF16String& path, nuvcore::utility::Guid& id) {
    return Select(*state, path, id);
  };
}

const LinkProjectItems& ProjectSourceSelector::Listing(State& state, const std::string& projectPath) {
  if (!state.listing || !SameFile(state.listedPath, projectPath)) {
    state.listing = LinkProjectItems::List(projectPath);
    state.listedPath = projectPath;
  }
  return *state.listing;
}

std::string ProjectSourceSelector::FileServerRefusal(const std::string& projectPath) const {
  if (!mState->wanted || !LinkProjectItems::OpensThroughFileServer(projectPath) || !ExistsOnDisk(projectPath)) return {};
  const LinkProjectItems& listed = Listing(*mState, projectPath);
  if (!listed.Listed() || listed.Items().empty()) return {};
  const auto& first = listed.Items().front();
  const std::string& wanted = *mState->wanted;
  const auto wantedID = nuvcore::utility::Guid::Parse(std::string_view(wanted));
  if (wantedID ? *wantedID == first.id : wanted == first.name) return {};
  return Quoted(projectPath) + " is opened through a file server, which links its first item " + Quoted(first.name) +
         "; " + (wantedID ? "the item " + wanted : Quoted(wanted)) + " cannot be chosen.";
}

Zyl::ResultCode ProjectSourceSelector::SelectFirst(Outcome& outcome, const std::vector<LinkProjectItems::Item>& items,
                                                   nuvcore::utility::Guid& id) {
  // Nothing to link: the plug-in would only open the project to find no item.
  if (items.empty()) return Zyl::kResult_OpenFailed;
  id = items.front().id;
  outcome.chosenName = items.front().name;
  return Zyl::kResult_Success;
}

Zyl::ResultCode ProjectSourceSelector::Select(State& state, const nuvcore::utility::UTF16String& path,
                                              nuvcore::utility::Guid& id) {
  state.outcome = Outcome{};
  Outcome& outcome = state.outcome;
  const std::string projectPath = nuvcore::utility::ToStdString(std::u16string_view(path));
  if (!ExistsOnDisk(projectPath)) return Zyl::kResult_Success;
  const LinkProjectItems& listed = Listing(state, projectPath);
  if (!listed.Listed()) outcome.readError = listed.Error();
  // The server said why it cannot open the project: the import ends here, with its
  // reason, instead of having the plug-in open (and the server refuse) it again.
  if (listed.Refused()) return Zyl::kResult_OpenFailed;
  // No server could be reached: the import ends with the link's reason rather than
  // have the plug-in try (and wait for a server that does not answer) a second time.
  if (listed.Unreachable()) return Zyl::kResult_OpenFailed;
  const std::vector<LinkProjectItems::Item> none;
  const auto& items = listed.Listed() ? listed.Items() : none;
  outcome.projectEmpty = listed.Listed() && items.empty();
  // A project the link cannot list (no server, a list that cannot be read) leaves the
  // plug-in to decide and explain alone.
  if (!state.wanted) return listed.Listed() ? SelectFirst(outcome, items, id) : Zyl::kResult_Success;
  const auto wantedID = nuvcore::utility::Guid::Parse(std::string_view(*state.wanted));

  if (wantedID) {
    // Passed on as given: the render server says whether the project has it.
    id = *wantedID;
    if (listed.Listed()) {
      const auto* found = Find(items, *wantedID);
      outcome.identifierMissing = found == nullptr;
      if (found) outcome.chosenName = found->name;
    }
    return Zyl::kResult_Success;
  }
  // Without a listed project the name cannot be looked up; the plug-in's own checks
  // then say what is wrong with the file (of no known kind, or unopenable).
  if (!listed.Listed()) return Zyl::kResult_Success;
  const LinkProjectItems::Item* chosen = nullptr;
  std::size_t sharing = 0;
  for (const auto& source : items)
    if (source.name == *state.wanted && ++sharing == 1) chosen = &source;
  if (chosen) {
    id = chosen->id;
    outcome.chosenName = chosen->name;
    if (sharing > 1)
      outcome.warning = std::to_string(sharing) + " items are named " + Quoted(chosen->name) +
                        "; linking the first, " + chosen->id.AsStdString() + ".";
    return Zyl::kResult_Success;
  }
  outcome.refusal = NoItemNamed(*state.wanted, items);
  return Zyl::kResult_OpenFailed;
}

}  // namespace veyrahost
