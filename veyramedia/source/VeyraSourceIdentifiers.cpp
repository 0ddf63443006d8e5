// The two identifiers a source computes: its content state and the frame identifier.
// Both are hash identifiers (Zyl::MixHash pieces read out with Zyl::HashValueToGuid),
// computed outside the source lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "nuvcore/config/Error.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

namespace {

constexpr std::string_view kContentStateText = "VeyraSource::GetContentState";
constexpr std::string_view kFrameIdentifierText = "VeyraSource::GetIdentifierForSourceVideo";

template <class T, std::size_t N>
void PutLittleEndian(std::array<std::uint8_t, N>& bytes, std::size_t offset, T value) {
  static_assert(sizeof(T) <= 8);
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void MixInGuid(Zyl::HashValue& state, const nuvcore::utility::Guid& guid) {
  const std::array<std::uint8_t, 16> bytes = nuvcore::utility::GuidToBytes(guid);
  Zyl::MixHash::MixInPiece(state, bytes.data(), bytes.size());
}

// The render parameters record as its 40 bytes lie in memory: each field at its fixed
// offset, least significant byte first. Written field by field so that the identifier
// does not depend on the machine's byte order.
std::array<std::uint8_t, 40> RecordBytes(const Hulm::RenderParameters& record) {
  std::array<std::uint8_t, 40> bytes{};
  PutLittleEndian(bytes, 0, record.pixelFormat.fourcc);
  PutLittleEndian(bytes, 4, record.pixelFormat.properties);
  PutLittleEndian(bytes, 8, static_cast<std::uint32_t>(record.left));
  PutLittleEndian(bytes, 12, static_cast<std::uint32_t>(record.top));
  PutLittleEndian(bytes, 16, static_cast<std::uint32_t>(record.right));
  PutLittleEndian(bytes, 20, static_cast<std::uint32_t>(record.bottom));
  PutLittleEndian(bytes, 24, static_cast<std::uint32_t>(record.pixelAspectRatio.numerator));
  PutLittleEndian(bytes, 28, static_cast<std::uint32_t>(record.pixelAspectRatio.denominator));
  PutLittleEndian(bytes, 32, static_cast<std::uint32_t>(record.fieldType));
  PutLittleEndian(bytes, 36, static_cast<std::uint32_t>(record.renderQuality));
  return bytes;
}

}  // namespace

nuvcore::utility::Guid VeyraSource::GetContentState() {
  const nuvcore::utility::Guid linkState = CopyLinkSource()->GetContentState();
  if (mClipID == 0) return linkState;

  Zyl::HashValue state;
  Zyl::MixHash::MixInPiece(state, kContentStateText);
  MixInGuid(state, linkState);
  std::array<std::uint8_t, 4> clipID{};
  PutLittleEndian(clipID, 0, mClipID);
  Zyl::MixHash::MixInPiece(state, clipID.data(), clipID.size());
  return Zyl::HashValueToGuid(state);
}

nuvcore::utility::Guid VeyraSource::GetIdentifierForSourceVideo(nuvmediatypes::TickTime inTime,
                                                                const Hulm::RenderParameters* inParameters,
                                                                const Quor::BinaryData& inPrefs) {
  NUV_REQUIRE(inParameters != nullptr, "VeyraMedia::VeyraSource::GetIdentifierForSourceVideo");
  Zyl::HashValue state;
  Zyl::MixHash::MixInPiece(state, kFrameIdentifierText);

  std::array<std::uint8_t, 8> time{};
  PutLittleEndian(time, 0, inTime.Get());
  Zyl::MixHash::MixInPiece(state, time.data(), time.size());

  const std::array<std::uint8_t, 40> record = RecordBytes(*inParameters);
  Zyl::MixHash::MixInPiece(state, record.data(), record.size());

  MixInGuid(state, static_cast<Hulm::IVideoSource*>(this)->GetContentState());

  // The handle itself, not the block it refers to: only the same handle gives the same frame.
  const std::array<std::uint8_t, 16> prefsHandle = inPrefs.HandleBytes();
  Zyl::MixHash::MixInPiece(state, prefsHandle.data(), prefsHandle.size());
  return Zyl::HashValueToGuid(state);
}

}  // namespace VeyraMedia
