#include "ProjectSourceSelector.h"

#include "veyra/renderserver/ProjectFileReader.h"

namespace veyrahost {

ProjectSourceSelector::ProjectSourceSelector(std::optional<std::string> wanted) : mState(std::make_shared<State>()) {
  mState->wanted = std::move(wanted);
}

VeyraMedia::SelectSourceFunction ProjectSourceSelector::Function() {
  return [state = mState](nuvcore::utility::UTF16String& path, nuvcore::utility::Guid& id) {
    return Select(*state, path, id);
  };
}

Zyl::ResultCode ProjectSourceSelector::Select(State& state, const nuvcore::utility::UTF16String& path,
                                              nuvcore::utility::Guid& id) {
  state = State{state.wanted, {}, {}, {}, false, false};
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
  for (const auto& source : read.model->sources) {
    if (source.name == *state.wanted) {
      id = source.id;
      state.chosenName = source.name;
      return Zyl::kResult_Success;
    }
    names += (names.empty() ? "" : ", ") + ("\"" + source.name + "\"");
  }
  state.refusal = "The project has no item named \"" + *state.wanted + "\"" +
                  (names.empty() ? std::string("; it has no items.") : "; it has " + names + ".");
  return Zyl::kResult_OpenFailed;
}

}  // namespace veyrahost
