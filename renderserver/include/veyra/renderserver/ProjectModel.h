#pragma once
// A link project as the render server holds it after reading its file (JSON link
// project or Final Cut Pro 7 XML). Immutable once read; shared between threads.
// Every text in it, and every reason of a failed read, is valid UTF-8.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"
#include "veyra/Fault.h"
#include "veyra/Operation.h"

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

// The result of reading a project: a model, or a failure status and its reason.
struct ProjectReadResult {
  std::shared_ptr<const ProjectModel> model;
  std::int32_t status = 0;
  std::string error;
};

}  // namespace veyra::renderserver
