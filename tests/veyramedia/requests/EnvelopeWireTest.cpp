// Named requests built by the envelope reach the in-process render server as it
// expects them: a project path outside ASCII arrives as the UTF-8 text of the path
// the server opened, a time of 1000 ticks and a pixel format with properties 0x3C000
// select what they name.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "nuvcore/serialization/Readers.h"
#include "requests/NamedRequest.h"
#include "requests/ReplyReaders.h"
#include "requests/RequestNames.h"
#include "requests/RequestValueWriters.h"
#include "requests/SendNamedRequest.h"

namespace {

using namespace VeyraMedia;
namespace ns = nuvcore::serialization;
using nuvmediatypes::TickTime;

class EnvelopeWire : public linktest::LinkTest {};

// Gives an empty list when the reply has no "value", and otherwise one key per segment in reply
// order. An element that is not a keyed entry raises, which SendAndWait reports as a failure.
std::vector<std::int64_t> SegmentKeys(const ns::Variant* value) {
  std::vector<std::int64_t> keys;
  if (!value) return keys;
  for (const auto& element : ReadArray(*value)) keys.push_back(ReadKeyedEntry(element).key.Get());
  return keys;
}

TEST_F(EnvelopeWire, NonASCIIPathTicksAndPropertiesArriveAsTheServerReadsThem) {
  // The three clips differ so that each argument matters. Clip 1 ends where the requested range
  // begins, and clips 2 and 3 cover the same time with properties that differ by one, 245760
  // against 245761.
  linktest::TempFolder folder;
  const std::string path = folder.Write("Schnitt \xc3\xa4 \xe4\xb8\xad.splx", linktest::SplicaProject(R"(
    "segments": [
      {"clipID": 1, "start": {"ticks": 0}, "end": {"ticks": 1000}},
      {"clipID": 2, "start": {"ticks": 1000}, "end": {"ticks": 2000},
       "pixelFormats": [{"fourcc": "BGRA", "properties": 245760}]},
      {"clipID": 3, "start": {"ticks": 1000}, "end": {"ticks": 2000},
       "pixelFormats": [{"fourcc": "BGRA", "properties": 245761}]}])"));
  const linktest::OpenedSource opened = linktest::OpenSequence(path);
  // The source is dereferenced from here on, so a failed opening must stop the test.
  ASSERT_TRUE(opened.source);
  // Comparing the bytes confirms that the path survived the way from UTF-8 to UTF-16 and back
  // before it is used in a request.
  ASSERT_EQ(nuvcore::utility::ToStdString(nuvcore::utility::View(opened.source->GetParentProjectFile().FullPath())), path);

  NamedRequest request(RequestNames::kDetermineSmartRenderSegmentsInRange, *opened.source);
  // The range is a single tick long, from 1000 to 1001, so a time that arrived scaled or shifted
  // would select other segments or none.
  request.Add(WriteTime(TickTime(1000))).Add(WriteTime(TickTime(1001)));
  request.Add(WritePixelFormat({nuvmediatypes::MakeFourCC('B', 'G', 'R', 'A'), 0x3C000})).Add(WriteFlag(false));
  std::vector<std::int64_t> keys;
  ASSERT_TRUE(SendAndWait(*opened.source, request, SegmentKeys, keys));
  // One key of 1000 means that only clip 2 matched: clip 1 would have added 0, and clip 3 a second
  // 1000.
  EXPECT_EQ(keys, std::vector<std::int64_t>{1000});
}

TEST_F(EnvelopeWire, OneRequestIsCountedAndItsReplyDecoded) {
  linktest::TempFolder folder;
  const std::string path = folder.Write("edit.splx", linktest::SplicaProject(R"("maximumRenderQuality": true)"));
  const linktest::OpenedSource opened = linktest::OpenSequence(path);
  ASSERT_TRUE(opened.source);
  // Starts as false, so the true checked below can come only from the decoded reply.
  bool quality = false;
  ASSERT_TRUE(SendAndWait(*opened.source, NamedRequest(RequestNames::kGetMaximumRenderQuality, *opened.source),
                          [](const ns::Variant* value) { return value && ns::GetBool(*value); }, quality));
  EXPECT_TRUE(quality);
  // The counter is looked up by the full method name as it appears on the wire.
  EXPECT_EQ(veyra::CallCounters::GetRequest("com.orvane.veyra.Splica.GetMaximumRenderQuality"), 1u);
}

}  // namespace
