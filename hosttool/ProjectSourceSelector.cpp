#include "ProjectSourceSelector.h"

#include "LinkProjectItems.h"
#include "veyra/renderserver/ProjectFileReader.h"

namespace veyrahost {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const LinkProjectItems::Item* Find(const std::vector<LinkProjectItems::Item>& items, const nuvcore::utility::Guid& id) {
  for (const auto& item : items)
    if (item.id == id) return &item;
  return nullptr;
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

std::string ProjectSourceSelector::FileServerRefusal(const std::string& projectPath) const {
  if (!mState->wanted || !LinkProjectItems::OpensThroughFileServer(projectPath)) return {};
  const LinkProjectItems listed = LinkProjectItems::List(projectPath);
  if (!listed.Listed() || listed.Items().empty()) return {};
  const auto& first = listed.Items().front();
  const std::string& wanted = *mState->wanted;
  const auto wantedID = nuvcore::utility::Guid::Parse(std::string_view(wanted));
  if (wantedID ? *wantedID == first.id : wanted == first.name) return {};
  return Quoted(projectPath) + " is opened through a file server, which links its first item " + Quoted(first.name) +
         "; " + (wantedID ? "the item " + wanted : Quoted(wanted)) + " cannot be chosen.";
}

Zyl::ResultCode ProjectSourceSelector::SelectFirst(State& state, const std::string& projectPath,
                                                   nuvcore::utility::Guid& id) {
  // The project's file is still read here: the link answers a failed open with a status
  // only, and the reader's reason is what the refusal of a damaged project tells.
  const auto read = veyra::renderserver::ReadProjectFile(projectPath);
  if (!read.model) state.readError = read.error;
  state.projectEmpty = read.model && read.model->sources.empty();
  // Without a readable project the plug-in decides (and explains) alone.
  if (read.model && !read.model->sources.empty()) {
    id = read.model->sources.front().id;
    state.chosenName = read.model->sources.front().name;
  }
  return Zyl::kResult_Success;
}

Zyl::ResultCode ProjectSourceSelector::Select(State& state, const nuvcore::utility::UTF16String& path,
                                              nuvcore::utility::Guid& id) {
  state = State{state.wanted, {}, {}, {}, {}, false, false};
  const std::string projectPath = nuvcore::utility::ToStdString(std::u16string_view(path));
  if (!state.wanted) return SelectFirst(state, projectPath, id);
  const LinkProjectItems listed = LinkProjectItems::List(projectPath);
  if (!listed.Listed()) state.readError = listed.Error();
  const std::vector<LinkProjectItems::Item> none;
  const auto& items = listed.Listed() ? listed.Items() : none;
  state.projectEmpty = listed.Listed() && items.empty();
  const auto wantedID = nuvcore::utility::Guid::Parse(std::string_view(*state.wanted));

  if (wantedID) {
    // Passed on as given: the render server says whether the project has it.
    id = *wantedID;
    if (listed.Listed()) {
      const auto* found = Find(items, *wantedID);
      state.identifierMissing = found == nullptr;
      if (found) state.chosenName = found->name;
    }
    return Zyl::kResult_Success;
  }
  // Without a listed project the name cannot be looked up; the plug-in's own checks
  // then say what is wrong with the file (missing, of no known kind, or unopenable).
  if (!listed.Listed()) return Zyl::kResult_Success;
  std::string names;
  const LinkProjectItems::Item* chosen = nullptr;
  std::size_t sharing = 0;
  for (const auto& source : items) {
    if (source.name == *state.wanted && ++sharing == 1) chosen = &source;
    names += (names.empty() ? "" : ", ") + Quoted(source.name);
  }
  if (chosen) {
    id = chosen->id;
    state.chosenName = chosen->name;
    if (sharing > 1)
      state.warning = std::to_string(sharing) + " items are named " + Quoted(chosen->name) +
                      "; linking the first, " + chosen->id.AsStdString() + ".";
    return Zyl::kResult_Success;
  }
  state.refusal = "The project has no item named \"" + *state.wanted + "\"" +
                  (names.empty() ? std::string("; it has no items.") : "; it has " + names + ".");
  return Zyl::kResult_OpenFailed;
}

}  // namespace veyrahost
