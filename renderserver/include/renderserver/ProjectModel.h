#pragma once
// A link project as the render server holds it after reading its file (JSON link
// project or Final Cut Pro 7 XML). Immutable once read; shared between threads.
// Every text in it, and every reason of a failed read, is valid UTF-8.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linkwire/Fault.h"
#include "linkwire/Operation.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyra::renderserver {

// A span of time in host ticks, start included, end excluded.
struct TickSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

struct TimelineEntryModel {
  TickSpan span;
  std::vector<nuvmediatypes::PixelFormat> pixelFormats;
  // Used instead of pixelFormats when the request asks for preview files.
  std::vector<nuvmediatypes::PixelFormat> previewPixelFormats;
  bool hasPreviewFormats = false;
};

struct SegmentModel {
  std::uint32_t clipID = 0;
  TickSpan span;
  std::int64_t segmentOffset = 0;
  TickSpan clip;
  std::string clipPath;
  TickSpan media;
  // The segment is offered only for these formats; empty offers it for every format.
  std::vector<nuvmediatypes::PixelFormat> pixelFormats;
};

// A clip item of a Final Cut Pro XML sequence that shows: the item and its track are
// enabled and its numbers could be read. An edit point that the file places inside a
// transition (-1) is the transition's cut point, and `in` or `out` moved with it.
struct ClipItemModel {
  // The clip item's number among the clip items of its kind (video or audio) in the
  // sequence, 1, 2, ... in document order, disabled and unreadable ones counted. The
  // smart-render segments of a video clip item carry it as their clip identifier.
  std::uint32_t clipID = 0;
  // 1 for the first <track> of its kind in the file, 2 for the next, ...; where video
  // clip items overlap, the one on the higher track shows.
  std::uint32_t track = 0;
  std::string name;
  std::int64_t start = 0;  // the first sequence frame the item covers
  std::int64_t end = 0;    // the sequence frame after its last one; more than start
  nuvmediatypes::RatioTime rate{30};  // frames per second of `in` and `out`: the item's <rate>, else the sequence's
  // The media frame shown at `start` and the one at `end`, in frames of `rate`: whole
  // numbers as the file gives them, a fraction where a transition moved an edit point by
  // a time that is no whole number of the item's frames.
  nuvmediatypes::RatioTime in{0};
  nuvmediatypes::RatioTime out{0};
  // The media file as a local path (the <pathurl> of the item's <file>, a back-reference
  // resolved, percent-decoded, without its file:// prefix); empty for a nested sequence
  // or an item without a file.
  std::string mediaPath;
  // Which of the file's tracks of the item's kind it plays (<sourcetrack><trackindex>,
  // from 1: a stereo file's second channel is 2 in an export that splits it); 0 when
  // the file does not say.
  std::uint32_t sourceTrack = 0;
  // The names of the enabled <filter> effects of the item ("Time Remap", "Gaussian
  // Blur", "Audio Levels", ...), in document order: the server's rendering applies
  // none of them. A time remap at speed 100 changes nothing and is not named.
  std::vector<std::string> filters;
};

struct AudioModel {
  std::int64_t sampleRate = 48000;             // samples per second
  std::vector<std::uint32_t> channels{100, 101};  // channel labels
  std::vector<double> tones{440.0, 660.0};     // Hz; channel c plays tones[c % size]
  double amplitude = 0.25;
};

struct SourceModel {
  nuvcore::utility::Guid id;
  std::string name;
  std::string kind;
  nuvmediatypes::RatioTime duration{0};
  nuvmediatypes::RatioTime start{0};
  nuvmediatypes::RatioTime workIn{0};
  nuvmediatypes::RatioTime workOut{0};
  nuvmediatypes::RatioTime tickCount{0};
  nuvmediatypes::RatioTime frameRate{30};  // frames per second
  std::int32_t x = 0, y = 0, width = 1920, height = 1080;
  nuvmediatypes::PixelAspectRatio pixelAspectRatio{1, 1};
  std::int32_t fieldType = 0;
  std::int32_t nativeFieldType = 0;
  bool dropFrame = false;
  std::vector<nuvmediatypes::PixelFormat> pixelFormats{nuvmediatypes::kPixelFormat_BGRA_8u};
  bool hasAudio = false;
  AudioModel audio;
  float alphaMatte[3] = {0.f, 0.f, 0.f};
  bool hasXMP = false;
  std::string xmp;
  std::string captions;
  bool maximumRenderQuality = false;
  std::vector<TickSpan> stillRanges;
  std::vector<TimelineEntryModel> timeline;
  std::vector<SegmentModel> segments;
  std::vector<nuvcore::utility::Guid> links;
  // Final Cut Pro XML: the clip items that show, of the video and of the audio tracks,
  // each list by track (lowest first) and in document order within a track.
  std::vector<ClipItemModel> videoItems;
  std::vector<ClipItemModel> audioItems;
  // Changes whenever the source's description in the file changes.
  nuvcore::utility::Guid contentState;
};

struct ProjectModel {
  std::string application;  // "Vitrel", "Splica", "Rastel", "Glimra"
  std::string format;       // "json" or "xmeml"
  std::string path;
  std::vector<SourceModel> sources;
  std::vector<std::pair<Operation, Fault>> faults;

  // The source with this identifier, or null.
  const SourceModel* Find(const nuvcore::utility::Guid& id) const {
    for (const auto& source : sources)
      if (source.id == id) return &source;
    return nullptr;
  }
};

// The result of reading a project: a model, or a failure status and its reason; and,
// either way, what the reader ignored that the user may have meant otherwise (members
// it does not know), one sentence each.
struct ProjectReadResult {
  std::shared_ptr<const ProjectModel> model;
  std::int32_t status = 0;
  std::string error;
  std::vector<std::string> warnings;
};

}  // namespace veyra::renderserver
