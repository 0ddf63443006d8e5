#include "ProjectSourceSelector.h"

#include "Ketl/ImportableFileTypeUtils.h"
#include "Zyl/PathUtils.h"
#include "veyra/renderserver/ProjectFileReader.h"

namespace veyrahost {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The plug-in's order of kinds: a Vitrel or Splica project is opened as a project even
// when its content is XML; Final Cut Pro XML and ".rzd" go through a file server.
bool OpenedThroughFileServer(const std::string& projectPath) {
  using Ketl::ImportableFileTypeUtils;
  using nuvcore::utility::FoldCase;
  const nuvcore::utility::UTF16String path = nuvcore::utility::ToUTF16(projectPath);
  if (ImportableFileTypeUtils::IsVitrelProject(path) || ImportableFileTypeUtils::IsSplicaProject(path)) return false;
  if (ImportableFileTypeUtils::IsFCPProject(path)) return true;
  return FoldCase(Zyl::PathUtils::GetExtensionPart(path)) == FoldCase(std::u16string_view(u".rzd"));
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
  if (!mState->wanted || !OpenedThroughFileServer(projectPath)) return {};
  const auto read = veyra::renderserver::ReadProjectFile(projectPath);
  if (!read.model || read.model->sources.empty()) return {};
  const auto& first = read.model->sources.front();
  const std::string& wanted = *mState->wanted;
  const auto wantedID = nuvcore::utility::Guid::Parse(std::string_view(wanted));
  if (wantedID ? *wantedID == first.id : wanted == first.name) return {};
  return Quoted(projectPath) + " is opened through a file server, which links its first item " + Quoted(first.name) +
         "; " + (wantedID ? "the item " + wanted : Quoted(wanted)) + " cannot be chosen.";
}

Zyl::ResultCode ProjectSourceSelector::Select(State& state, const nuvcore::utility::UTF16String& path,
                                              nuvcore::utility::Guid& id) {
  state = State{state.wanted, {}, {}, {}, {}, false, false};
  const auto read = veyra::renderserver::ReadProjectFile(nuvcore::utility::ToStdString(std::u16string_view(path)));
  if (!read.model) state.readError = read.error;
  state.projectEmpty = read.model && read.model->sources.empty();
  const auto wantedID = state.wanted ? nuvcore::utility::Guid::Parse(std::string_view(*state.wanted)) : std::nullopt;

  if (wantedID) {
    // Passed on as given: the render server says whether the project has it.
    id = *wantedID;
    if (read.model) {
      const auto* found = read.model->Find(*wantedID);
      state.identifierMissing = found == nullptr;
      if (found) state.chosenName = found->name;
    }
    return Zyl::kResult_Success;
  }
  if (!state.wanted) {
    // The first item; without a readable project the plug-in decides (and explains) alone.
    if (read.model && !read.model->sources.empty()) {
      id = read.model->sources.front().id;
      state.chosenName = read.model->sources.front().name;
    }
    return Zyl::kResult_Success;
  }
  // Without a readable project the name cannot be looked up; the plug-in's own checks
  // then say what is wrong with the file (missing, of no known kind, or unopenable).
  if (!read.model) return Zyl::kResult_Success;
  std::string names;
  const veyra::renderserver::SourceModel* chosen = nullptr;
  std::size_t sharing = 0;
  for (const auto& source : read.model->sources) {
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
