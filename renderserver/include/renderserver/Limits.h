#pragma once
// The render server's limits on what it reads and renders. Input beyond them fails
// cleanly with kConnectionStatus_BadInput and a trace line; docs/link-project-format.md
// lists them for users.
#include <cstddef>
#include <cstdint>

namespace veyra::renderserver {

inline constexpr std::size_t kMaxProjectFileBytes = std::size_t(64) << 20;
inline constexpr std::size_t kMaxSources = 10000;
inline constexpr std::int32_t kMaxFrameDimension = 16384;
// Bytes of one rendered frame's pixels (16384 x 16384 at 4 bytes per pixel).
inline constexpr std::size_t kMaxFrameBytes = std::size_t(1) << 30;
inline constexpr std::int64_t kMaxSampleRate = 768000;
inline constexpr std::size_t kMaxAudioChannels = 64;
// Samples of one audio block in all channels together (64 MiB of floats).
inline constexpr std::uint32_t kMaxAudioBlockSamples = std::uint32_t(1) << 24;
// Entries of each list in a source (still ranges, timeline, segments, links, formats).
inline constexpr std::size_t kMaxListEntries = 100000;
// Frame rates are accepted from 1/1000 to 1000 frames per second.
inline constexpr std::int64_t kMaxFrameRate = 1000;
// Durations and times: at most 30 days.
inline constexpr std::int64_t kMaxSeconds = 30LL * 24 * 3600;

}  // namespace veyra::renderserver
