#pragma once
// Mixing bytes into a hash identifier state (HashValue).
//
// MixInData runs, for every byte b in order (all arithmetic modulo 2^32):
//   w0 = (w0 ^ b) * 0x01000193
//   w1 = (w1 ^ w0) * 0x85EBCA6B;  w1 ^= w1 >> 13
//   w2 = (w2 + w1) * 0xC2B2AE35;  w2 ^= w2 >> 16
// and leaves word 3 alone. It is deterministic and the same on every platform, so
// identifiers made from it may be stored and compared across runs.
// Pure functions on the caller's state; any thread.
#include <cstddef>
#include <string_view>

#include "Zyl/HashValue.h"

namespace Zyl {

class MixHash {
 public:
  static void MixInData(HashValue& state, const void* bytes, std::size_t length);
  // One piece of an identifier: counts it (adds its length to word 3), then mixes it.
  static void MixInPiece(HashValue& state, const void* bytes, std::size_t length);
  // A text piece: its characters as bytes, no terminator.
  static void MixInPiece(HashValue& state, std::string_view text) { MixInPiece(state, text.data(), text.size()); }
};

}  // namespace Zyl
