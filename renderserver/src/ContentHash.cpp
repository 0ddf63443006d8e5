/*
 * Runs two chained 64-bit hashes over the text and writes each with its most significant byte
 * first, so the GUID's bytes do not depend on the machine's byte order.
 */
#include "ContentHash.h"

#include <array>
#include <cstdint>

namespace veyra::renderserver {

namespace {

std::uint64_t Fnv1a(std::string_view text, std::uint64_t offset) {
  std::uint64_t hash = offset;
  for (const char c : text) {
    // Without the cast, a signed char above 0x7F would sign-extend and flip the hash's upper bits
    // too.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

nuvcore::utility::Guid HashToGuid(std::string_view text) {
  const std::uint64_t high = Fnv1a(text, 0xcbf29ce484222325ULL);
  const std::uint64_t low = Fnv1a(text, 0x84222325cbf29ce4ULL ^ (high >> 7));
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 8; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  return nuvcore::utility::GuidFromBytes(bytes);
}

}  // namespace veyra::renderserver
