// The WebVTT reader on any text (Hulm/CreateCaptioningSource.h, ICaptioningSource.h):
// a source exactly when the text starts with the WEBVTT signature (after a byte order
// mark); each cue shown from a time not before 0 up to a time not before its start;
// no more cues than timing arrows; an index out of range fails and leaves the outputs.
#include "FuzzTarget.h"
#include "Hulm/CreateCaptioningSource.h"
#include "Zyl/Results.h"

VEYRA_FUZZ_TARGET(WebVtt) {
  using veyra::fuzz::Expect;
  std::string_view text = veyra::fuzz::AsText(input);
  const nuvcore::utility::UTF8String data(reinterpret_cast<const char8_t*>(text.data()), text.size());
  Zyl::InterfaceRef<Hulm::ICaptioningSource> source;
  veyra::fuzz::Refused("CreateCaptioningSource", [&] { source = Hulm::CreateCaptioningSource(data, nullptr); });

  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const bool signed_ = text.starts_with("WEBVTT") && (text.size() == 6 || text[6] == ' ' || text[6] == '\t' || text[6] == '\n' || text[6] == '\r');
  Expect(static_cast<bool>(source) == signed_, "a source for a text without the signature, or none for one with it");
  if (!source) return;

  std::size_t arrows = 0;
  for (std::size_t at = text.find("-->"); at != std::string_view::npos; at = text.find("-->", at + 3)) ++arrows;
  const std::uint32_t count = source->GetCueCount();
  Expect(count <= arrows, "more cues than timing lines");
  for (std::uint32_t i = 0; i < count; ++i) {
    nuvmediatypes::TickTime start, end;
    nuvcore::utility::UTF16String cueText;
    Expect(source->GetCue(i, start, end, cueText) == Zyl::kResult_Success, "a cue in range cannot be read");
    Expect(start >= nuvmediatypes::kTime_Zero && end >= start, "a cue that starts before 0 or ends before it starts");
  }
  nuvmediatypes::TickTime start(7), end(9);
  nuvcore::utility::UTF16String cueText(u"kept");
  Expect(source->GetCue(count, start, end, cueText) != Zyl::kResult_Success, "a cue out of range was read");
  Expect(start.Get() == 7 && end.Get() == 9 && cueText == u"kept", "a cue out of range changed the outputs");
}
