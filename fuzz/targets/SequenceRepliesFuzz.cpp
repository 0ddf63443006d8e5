// The decoders of the editor's still-range, timeline and segment replies
// (source/SequenceReplies.h) on any JSON text taken as a reply: they raise only
// boost::bad_any_cast, and what they accept keeps the promise the still-range lookups
// rely on: still ranges ascend without overlapping. Timeline entries and segments are
// kept as they came, one per key.
#include <boost/any.hpp>
#include <stdexcept>

#include "FuzzTarget.h"
#include "requests/ReplyReaders.h"
#include "source/SequenceReplies.h"

VEYRA_FUZZ_TARGET(SequenceReplies) {
  using veyra::fuzz::Expect;
  using veyra::fuzz::Refused;
  nuvcore::serialization::Variant reply;
  if (Refused<std::invalid_argument>("JSONParse", [&] { reply = nuvcore::serialization::JSONParse(veyra::fuzz::AsText(input)); }))
    return;
  const nuvcore::serialization::Variant* value = VeyraMedia::ReplyValue(reply);

  Quor::StillRangeVector ranges;
  if (!Refused<boost::bad_any_cast>("DecodeStillRanges", [&] { ranges = VeyraMedia::DecodeStillRanges(value); })) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      Expect(!(ranges[i].second < ranges[i].first), "a still range that ends before it starts");
      Expect(i == 0 || !(ranges[i].first < ranges[i - 1].second), "still ranges out of order or overlapping");
    }
  }

  Refused<boost::bad_any_cast>("DecodeTimeline", [&] { VeyraMedia::DecodeTimeline(value); });
  Refused<boost::bad_any_cast>("DecodeSegments", [&] { VeyraMedia::DecodeSegments(value); });
}
