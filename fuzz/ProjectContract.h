/*
 * Checks one project reader's result for the fuzz targets that parse projects.
 * ExpectProjectReadContract branches on whether a model is present: without one it checks the
 * status and the reason, with one it checks the project and passes each source to
 * ExpectSoundSource. Nothing found in one result carries over to the next.
 */
#pragma once
// The contract of both project readers (ProjectFileReader.h, FcpXmlReader.h,
// ProjectModel.h, Limits.h): no exception; a model or a failure status with a reason
// that names the file; every text valid UTF-8; every value inside the server's limits.
#include <set>
#include <string>

#include "FuzzTarget.h"
#include "linkwire/ValidUTF8.h"
#include "renderserver/Limits.h"
#include "renderserver/ProjectModel.h"

namespace veyra::fuzz {

// Repairing text that is already valid changes nothing, so any difference means the text was
// invalid. Empty text passes.
inline void ExpectUTF8(const std::string& text, std::string_view what) {
  Expect(veyra::wire::MakeValidUTF8(text) == text, std::string(what) + " is not valid UTF-8");
}

inline void ExpectSoundSource(const renderserver::SourceModel& s) {
  using nuvmediatypes::RatioTime;
  using namespace renderserver;
  ExpectUTF8(s.name, "a source name");
  ExpectUTF8(s.kind, "a source kind");
  ExpectUTF8(s.xmp, "a source's XMP");
  ExpectUTF8(s.captions, "a source's captions");
  // Zero fails, but a duration of exactly kMaxSeconds passes.
  Expect(s.duration > RatioTime(0) && s.duration <= RatioTime(kMaxSeconds), "a duration outside 0 to 30 days");
  // These may be negative, and their order among themselves is not checked here.
  for (const RatioTime& t : {s.start, s.workIn, s.workOut})
    Expect(t >= RatioTime(-kMaxSeconds) && t <= RatioTime(kMaxSeconds), "a time outside 30 days either way");
  // The lower bound also rules out zero; at 1/1000 one frame lasts 1000 seconds.
  Expect(s.frameRate >= RatioTime(1, 1000) && s.frameRate <= RatioTime(kMaxFrameRate), "a frame rate outside 1/1000 to 1000");
  Expect(s.width > 0 && s.width <= kMaxFrameDimension && s.height > 0 && s.height <= kMaxFrameDimension, "a frame size out of range");
  Expect(s.pixelAspectRatio.numerator > 0 && s.pixelAspectRatio.denominator > 0, "a pixel aspect ratio that is not positive");
  Expect(s.audio.sampleRate > 0 && s.audio.sampleRate <= kMaxSampleRate, "a sample rate out of range");
  Expect(!s.audio.channels.empty() && s.audio.channels.size() <= kMaxAudioChannels, "a channel count out of range");
  // NaN fails too, since both comparisons are false for it.
  Expect(s.audio.amplitude >= 0.0 && s.audio.amplitude <= 1.0, "an amplitude outside 0 to 1");
  // An empty range, with start equal to end, is allowed.
  for (const auto& span : s.stillRanges) Expect(span.start <= span.end, "a still range that ends before it starts");
  Expect(s.stillRanges.size() <= kMaxListEntries && s.timeline.size() <= kMaxListEntries && s.segments.size() <= kMaxListEntries &&
             s.links.size() <= kMaxListEntries,
         "a list beyond its limit");
}

inline void ExpectProjectReadContract(const renderserver::ProjectReadResult& result, const std::string& path) {
  if (!result.model) {
    Expect(result.status != 0, "a read without a model answered success");
    // The path must be the one given to the reader and not empty, because an empty one is found in
    // every text.
    Expect(result.error.find(path) != std::string::npos, "a failure reason that does not name the file: " + result.error);
    ExpectUTF8(result.error, "a failure reason");
    return;
  }
  Expect(result.status == 0, "a read with a model answered a failure");
  const auto& project = *result.model;
  static const std::set<std::string> kApplications{"Vitrel", "Splica", "Rastel", "Glimra"};
  Expect(kApplications.contains(project.application), "an unknown application was taken: " + project.application);
  Expect(project.sources.size() <= renderserver::kMaxSources, "more sources than the limit");
  std::set<nuvcore::utility::Guid> ids;
  for (const auto& source : project.sources) {
    ExpectSoundSource(source);
    // The insert reports false for a repeat: with identifiers A, B, A the third source fails.
    Expect(ids.insert(source.id).second, "two sources with one identifier");
  }
}

}  // namespace veyra::fuzz
