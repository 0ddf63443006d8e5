// The Final Cut Pro 7 XML reader on any text.
#include "ProjectContract.h"
#include "renderserver/FcpXmlReader.h"

namespace {

// The clip items that show, as the server's rendering takes them: placed, at a rate,
// with a path of valid text; segments in order of their start, none overlapping.
void ExpectClipItems(const veyra::renderserver::SourceModel& s) {
  using veyra::fuzz::Expect;
  for (const auto* items : {&s.videoItems, &s.audioItems}) {
    Expect(items->size() <= veyra::renderserver::kMaxListEntries, "more clip items than the limit");
    for (const auto& item : *items) {
      Expect(item.start >= 0 && item.start < item.end, "a clip item that does not end after it starts");
      Expect(item.rate > nuvmediatypes::RatioTime(0), "a clip item without a rate");
      Expect(item.clipID > 0 && item.track > 0, "a clip item without a number or a track");
      veyra::fuzz::ExpectUTF8(item.mediaPath, "a media path");
      veyra::fuzz::ExpectUTF8(item.name, "a clip item name");
    }
  }
  for (std::size_t i = 0; i < s.segments.size(); ++i) {
    Expect(s.segments[i].span.start < s.segments[i].span.end, "an empty segment");
    if (i > 0) Expect(s.segments[i - 1].span.end <= s.segments[i].span.start, "segments out of order or overlapping");
  }
}

}  // namespace

VEYRA_FUZZ_TARGET(FcpXml) {
  const std::string path = "/fuzz/cut.xml";
  veyra::renderserver::ProjectReadResult result;
  veyra::fuzz::Refused("ParseFcpXml", [&] { result = veyra::renderserver::ParseFcpXml(veyra::fuzz::AsText(input), path); });
  veyra::fuzz::ExpectProjectReadContract(result, path);
  if (!result.model) return;
  veyra::fuzz::Expect(result.model->application == "Splica", "Final Cut Pro XML read as another application");
  for (const auto& source : result.model->sources) ExpectClipItems(source);
}
