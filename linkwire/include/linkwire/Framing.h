#pragma once
// How messages travel on a stream socket: each message is one frame, a fixed header
// followed by the message's JSON text (EncodeMessage); the descriptors of the message
// ride with the frame's first byte (SCM_RIGHTS). docs/link-protocol.md describes it.
//
// One socket carries many logical connections (channels, numbered by the client from
// 1); each frame names its channel, 0 for the socket's own messages (LinkHello).
//
// Changing the frame: new meanings go into the JSON text; a change an old peer cannot
// ignore bumps kFrameVersion, which every frame carries and every receiver checks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace veyra::wire {

inline constexpr std::uint32_t kFrameMagic = 0x4b4c5956;  // "VYLK" in memory order
inline constexpr std::uint16_t kFrameVersion = 1;
// Limits both sides enforce: a frame beyond them ends the connection. A server's
// frames carry texts of project files (items XML, XMP, captions: a project file is at
// most 64 MiB); a client's carry calls (names, paths, identifiers: 1 MiB holds 25,000
// identifiers), so a server reads far less from each client.
inline constexpr std::uint32_t kMaxFrameTextBytes = std::uint32_t(80) << 20;
inline constexpr std::uint32_t kMaxClientFrameTextBytes = std::uint32_t(1) << 20;
inline constexpr std::uint32_t kMaxFrameDescriptors = 8;

struct FrameHeader {
  std::uint32_t magic = kFrameMagic;
  std::uint16_t version = kFrameVersion;
  std::uint16_t headerBytes = sizeof(FrameHeader);
  std::uint32_t textBytes = 0;
  std::uint32_t descriptorCount = 0;
  std::uint64_t channel = 0;
};
static_assert(sizeof(FrameHeader) == 24, "the frame header is 24 bytes on the wire");

// Why a received header is refused, or nothing when it is sound; `maxTextBytes` is what
// the receiver takes. Pure.
std::optional<std::string> CheckFrameHeader(const FrameHeader& header, std::uint32_t maxTextBytes = kMaxFrameTextBytes);

}  // namespace veyra::wire
