#pragma once
// The real media of a Final Cut Pro XML sequence, as the media reader plays it: the
// clip items that show, each with its media file (its pathurl, or the file of the same
// name beside the XML when that path does not exist). A sequence without clip items of
// a kind (video, audio) has no media of that kind: its renderers paint the test picture
// or play the tones, as for the project kinds of our own. The filters, speed changes, time
// remapping and levels of a clip item are not applied; each such item is traced once
// (per process and content of the sequence), naming what is left out. Immutable;
// shared between threads.
#include <cstdint>
#include <memory>

#include "mediareader/MediaEdit.h"
#include "mediareader/MediaReader.h"
#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

struct SequenceMedia {
  std::shared_ptr<const mediareader::MediaEdit> edit;
  std::shared_ptr<mediareader::MediaReader> reader;
};

// The media of `source`, or null for a source that is not a Final Cut Pro XML sequence.
std::shared_ptr<const SequenceMedia> SequenceMediaOf(const ProjectModel& project, const SourceModel& source);

// The same media with only the video clip `clipID` (a sub-clip of the sequence).
std::shared_ptr<const mediareader::MediaEdit> ClipEdit(const mediareader::MediaEdit& edit, std::uint32_t clipID);

}  // namespace veyra::renderserver
