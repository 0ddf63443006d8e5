#include "LinkedClip.h"

#include <filesystem>

#include "HostError.h"
#include "Quor/ISource.h"
#include "Quor/MediaTypes.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/renderserver/ProjectFileReader.h"

namespace veyrahost {
namespace {

struct ChosenSource {
  nuvcore::utility::Guid id;
  std::string name;
};

// The project's items as the render server reads them: what a host's picker lists.
std::shared_ptr<const veyra::renderserver::ProjectModel> ReadItems(const std::string& projectPath) {
  const veyra::renderserver::ProjectReadResult read = veyra::renderserver::ReadProjectFile(projectPath);
  if (!read.model) throw HostError(Zyl::kResult_OpenFailed, "The project file cannot be read: " + read.error);
  return read.model;
}

ChosenSource ChooseSource(const std::string& projectPath, const std::optional<std::string>& source) {
  const auto items = ReadItems(projectPath);
  if (items->sources.empty()) throw HostError(Zyl::kResult_OpenFailed, "The project " + projectPath + " has no items.");
  if (!source) return {items->sources.front().id, items->sources.front().name};
  if (const auto id = nuvcore::utility::Guid::Parse(std::string_view(*source))) {
    const auto* found = items->Find(*id);
    if (!found)
      throw HostError(Zyl::kResult_OpenFailed, "The project has no item with the identifier " + *source + ".");
    return {found->id, found->name};
  }
  std::string names;
  for (const auto& item : items->sources) {
    if (item.name == *source) return {item.id, item.name};
    names += (names.empty() ? "" : ", ") + ("\"" + item.name + "\"");
  }
  throw HostError(Zyl::kResult_OpenFailed, "The project has no item named \"" + *source + "\"; it has " + names + ".");
}

}  // namespace

LinkedClip LinkedClip::Open(HostSession& session, const std::string& projectPath,
                            const std::optional<std::string>& source) {
  if (!std::filesystem::is_regular_file(projectPath))
    throw HostError(Zyl::kResult_FileNotFound, "There is no project file at " + projectPath + ".");
  const ChosenSource chosen = ChooseSource(projectPath, source);

  LinkedClip clip;
  clip.mSourceID = chosen.id;
  clip.mName = chosen.name;
  // A new import: the module asks the host's selector which item to link.
  session.Exports().SetSelectSource([id = chosen.id](nuvcore::utility::UTF16String&, nuvcore::utility::Guid& ioID) {
    ioID = id;
    return Zyl::kResult_Success;
  });
  nuvcore::utility::UTF16String path = nuvcore::utility::ToUTF16(projectPath);
  const Zyl::ResultCode code =
      session.FindModule()->CreateMediaInfo(clip.mInfo, path, 0, clip.mPrefs, 0, 0, 0, 0, 0, 0, 0, false, false);
  session.Exports().SetSelectSource({});
  if (Zyl::Failed(code) || !clip.mInfo)
    throw HostError(Zyl::Failed(code) ? code : Zyl::kResult_Failure,
                    "The plug-in could not link \"" + chosen.name + "\" of " + projectPath + ".");

  const Zyl::InterfaceRef<Quor::ISource> video = clip.mInfo->GetSource(Quor::kMediaType_Video);
  clip.mVideo = video.Query<Hulm::IVideoSource>();
  clip.mAsync = video.Query<Hulm::IAsyncVideoSource>();
  if (!clip.mVideo || !clip.mAsync)
    throw HostError(Zyl::kResult_NoInterface, "The linked clip \"" + chosen.name + "\" offers no video.");
  return clip;
}

std::int64_t LinkedClip::FrameCount() const {
  const nuvmediatypes::FrameRate rate = mVideo->GetFrameRate();
  if (!rate.IsValid()) return 0;
  const Zyl::InterfaceRef<Quor::ISource> source = mVideo.Query<Quor::ISource>();
  const std::int64_t duration = source ? source->GetDuration().Get() : 0;
  // A last frame that starts before the end belongs to the clip, however short it is.
  return duration > 0 ? (duration + rate.Get() - 1) / rate.Get() : 0;
}

}  // namespace veyrahost
