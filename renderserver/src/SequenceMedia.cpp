#include "SequenceMedia.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "linkwire/ValidUTF8.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {

namespace {

// The media file of a clip item: its path, or else the file of the same name beside the
// project (an export moved with its media, or made on another system: "C:/Media/a.mov").
std::string MediaFileOf(const std::string& mediaPath, const std::string& projectPath) {
  if (mediaPath.empty()) return mediaPath;
  std::error_code error;
  if (std::filesystem::exists(mediaPath, error)) return mediaPath;
  const auto slash = mediaPath.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? mediaPath : mediaPath.substr(slash + 1);
  if (name.empty()) return mediaPath;
  const std::filesystem::path beside = std::filesystem::path(projectPath).parent_path() / name;
  return std::filesystem::exists(beside, error) ? beside.string() : mediaPath;
}

// One trace line for each clip item whose filters are not applied, once per sequence
// content and item in the process.
void TraceLeftOut(const SourceModel& source, const ClipItemModel& item, const char* kind) {
  if (item.filters.empty() || !nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true)) return;
  static std::mutex mutex;
  static std::set<std::string> traced;  // lives for the process; one entry a traced item
  const std::string key = source.contentState.AsStdString() + "/" + kind + std::to_string(item.clipID);
  {
    const std::lock_guard lock(mutex);
    if (!traced.insert(key).second) return;
  }
  std::string names;
  for (const std::string& filter : item.filters) names += (names.empty() ? "" : ", ") + filter;
  nuvcore::debug::TraceLine("VeyraRenderServer", 0,
                            wire::MakeValidUTF8("sequence \"" + source.name + "\", " + kind + " clip item " + std::to_string(item.clipID) +
                                                " \"" + item.name + "\": not applied: " + names));
}

mediareader::EditClip ClipOf(const ClipItemModel& item, const std::string& projectPath) {
  mediareader::EditClip clip;
  clip.start = item.start;
  clip.end = item.end;
  clip.in = item.in;
  clip.out = item.out;
  clip.rate = item.rate;
  clip.path = MediaFileOf(item.mediaPath, projectPath);
  clip.name = item.name;
  clip.clipID = item.clipID;
  clip.sourceChannel = item.sourceTrack;
  return clip;
}

// The items of one kind on tracks numbered from 1, bottom first.
std::vector<mediareader::EditTrack> TracksOf(const SourceModel& source, const std::vector<ClipItemModel>& items, const char* kind,
                                             const std::string& projectPath) {
  std::vector<mediareader::EditTrack> tracks;
  for (const ClipItemModel& item : items) {
    TraceLeftOut(source, item, kind);
    if (item.track == 0) continue;
    if (tracks.size() < item.track) tracks.resize(item.track);
    tracks[item.track - 1].clips.push_back(ClipOf(item, projectPath));
  }
  return tracks;
}

}  // namespace

std::shared_ptr<const SequenceMedia> SequenceMediaOf(const ProjectModel& project, const SourceModel& source) {
  if (project.format != "xmeml") return nullptr;
  auto edit = std::make_shared<mediareader::MediaEdit>();
  edit->frameRate = source.frameRate;
  edit->video = TracksOf(source, source.videoItems, "video", project.path);
  edit->audio = TracksOf(source, source.audioItems, "audio", project.path);
  auto media = std::make_shared<SequenceMedia>();
  media->edit = std::move(edit);
  media->reader = mediareader::MediaReader::Shared();
  return media;
}

std::shared_ptr<const mediareader::MediaEdit> ClipEdit(const mediareader::MediaEdit& edit, std::uint32_t clipID) {
  auto one = std::make_shared<mediareader::MediaEdit>();
  one->frameRate = edit.frameRate;
  for (const mediareader::EditTrack& track : edit.video)
    for (const mediareader::EditClip& clip : track.clips)
      if (clip.clipID == clipID) one->video.push_back({{clip}});
  return one;
}

}  // namespace veyra::renderserver
