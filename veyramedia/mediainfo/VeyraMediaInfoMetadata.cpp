// Metadata of a linked clip: its XMP packet, rendered by the server on request, and the
// identifiers by which the host recognises the clip (document identifier) and the
// version of its content (content identifier).
#include <limits>
#include <string>

#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "link/BlockingCall.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "mediainfo/PostProgress.h"

namespace VeyraMedia {

using nuvcore::utility::Guid;
using nuvmediatypes::TickTime;

namespace {

constexpr const char* kReadingXMPText = "$$$/VeyraMedia/ReadingXMP=Reading XMP...";
constexpr const char* kDocumentIDText = "Veyra Document ID";

// end - start, held at the int64 range instead of overflowing.
TickTime SpanBetween(TickTime start, TickTime end) {
  std::int64_t ticks = 0;
  // Overflow needs operands of opposite sign, so the sign of end alone tells which limit was
  // passed: start -1 with end at the int64 maximum gives the maximum, start 1 with end at the
  // minimum gives the minimum.
  if (__builtin_sub_overflow(end.Get(), start.Get(), &ticks)) {
    ticks = end.Get() < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return TickTime(ticks);
}

}  // namespace

Zyl::ResultCode VeyraMediaInfo::ReadXMP(std::int32_t, std::int32_t, std::int32_t, Quor::BinaryData& outPacket) {
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  // The source object is needed below for the duration, the link source for the rendering.
  if (!mLink.sourceObject || !source) return Zyl::kResult_Failure;

  // Unset bounds become the whole clip, zero to its duration. They are stored in the members, so a
  // later call finds them set and does not ask for the duration again.
  if (mXMPStart.load() == nuvmediatypes::kTime_Invalid) mXMPStart.store(nuvmediatypes::kTime_Zero);
  if (mXMPEnd.load() == nuvmediatypes::kTime_Invalid) mXMPEnd.store(mLink.sourceObject->GetDuration());
  const TickTime start = mXMPStart.load();
  const TickTime end = mXMPEnd.load();

  PostProgress(kReadingXMPText, {}, mLink.filePath, mLink.sourceID, -1.0);

  std::string packet;
  // The request goes to the source passed in, not to the copy taken above, because a retry after a
  // lost link runs on the clip opened again.
  const bool rendered = mLink.CallHealing(&MediaInfoLink::linkSource, [&](const boost::shared_ptr<veyra::Source>& linked) {
    return Zyl::Succeeded(CallForValue(
        [&](auto holder) {
          // The second argument is a length, not an end time: bounds 100 and 250 ask for 150 ticks
          // from 100.
          linked->RenderXMP(nuvmediatypes::TimeToRatioTime(start), nuvmediatypes::TimeToRatioTime(SpanBetween(start, end)),
                            holder);
        },
        packet));
  });
  const Zyl::ResultCode code = rendered ? Zyl::kResult_Success : Zyl::kResult_Failure;
  // A successful rendering with no text still returns success, with an empty packet.
  if (Zyl::Failed(code) || packet.empty()) {
    outPacket = Quor::BinaryData();
  } else {
    outPacket = Quor::BinaryData(packet.data(), packet.size());
  }
  return code;
}

// Hashes a fixed label, the path and the source identifier, so two sources in one project file
// hash different input, while an edit to the clip's content leaves the result unchanged.
Guid VeyraMediaInfo::GetDocumentID() {
  Zyl::HashValue state;
  Zyl::MixHash::MixInPiece(state, kDocumentIDText);
  // The length is in bytes: a path of 10 UTF-16 units mixes in 20.
  Zyl::MixHash::MixInPiece(state, mLink.filePath.data(), mLink.filePath.size() * sizeof(char16_t));
  const auto idBytes = nuvcore::utility::GuidToBytes(mLink.sourceID);
  Zyl::MixHash::MixInPiece(state, idBytes.data(), idBytes.size());
  return Zyl::HashValueToGuid(state);
}

Guid VeyraMediaInfo::GetContentIdentifier() {
  if (!mLink.sourceObject) return Guid::Nil();
  const Zyl::InterfaceRef<Hulm::IVideoSource> video = mLink.sourceObject.Query<Hulm::IVideoSource>();
  const Guid state = video ? video->GetContentState() : Guid::Nil();
  // Without a content state the document identifier stands in, which does not follow content
  // changes.
  return state.IsNil() ? GetDocumentID() : state;
}

Zyl::ResultCode VeyraMediaInfo::GetContentIdentifier(Guid& outIdentifier) {
  outIdentifier = GetContentIdentifier();
  return Zyl::kResult_Success;
}

void VeyraMediaInfo::GetContentStateData(Quor::BinaryData& outData) {
  const Guid identifier = GetContentIdentifier();
  // Running out of memory gives the caller empty data rather than an exception.
  try {
    outData = Quor::BinaryData(&identifier, sizeof(identifier));
  } catch (const std::bad_alloc&) {
    outData = Quor::BinaryData();
  }
}

}  // namespace VeyraMedia
