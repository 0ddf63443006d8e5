#pragma once
// Fixed-size value objects that some host slots answer and whose content belongs to the
// host. Implementations in this library answer them all zero.
#include <array>
#include <cstdint>

namespace Quor {

// A 4-byte value object.
struct OpaqueValue4 {
  std::uint32_t value = 0;
  friend constexpr bool operator==(const OpaqueValue4&, const OpaqueValue4&) = default;
};
static_assert(sizeof(OpaqueValue4) == 4);

// A 16-byte value object.
struct OpaqueValue16 {
  std::array<std::uint64_t, 2> words{};
  constexpr bool IsZero() const { return words[0] == 0 && words[1] == 0; }
  friend constexpr bool operator==(const OpaqueValue16&, const OpaqueValue16&) = default;
};
static_assert(sizeof(OpaqueValue16) == 16);

}  // namespace Quor
