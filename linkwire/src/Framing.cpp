#include "linkwire/Framing.h"

namespace veyra::wire {

std::optional<std::string> CheckFrameHeader(const FrameHeader& header, std::uint32_t maxTextBytes) {
  if (header.magic != kFrameMagic) return std::string("not a link frame (bad magic)");
  if (header.version != kFrameVersion)
    return "link frame version " + std::to_string(header.version) + " (this side speaks " + std::to_string(kFrameVersion) + ")";
  if (header.headerBytes != sizeof(FrameHeader)) return "a link frame header of " + std::to_string(header.headerBytes) + " bytes";
  if (header.textBytes == 0) return std::string("an empty link frame");
  if (header.textBytes > maxTextBytes)
    return "a link frame of " + std::to_string(header.textBytes) + " bytes (the limit is " + std::to_string(maxTextBytes) + ")";
  if (header.descriptorCount > kMaxFrameDescriptors)
    return "a link frame with " + std::to_string(header.descriptorCount) + " descriptors (the limit is " + std::to_string(kMaxFrameDescriptors) + ")";
  return std::nullopt;
}

}  // namespace veyra::wire
