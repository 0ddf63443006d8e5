/*
 * Folds bytes one by one into the first three state words, each feeding the next, so byte order
 * matters.
 */
#include "Zyl/MixHash.h"

namespace Zyl {

void MixHash::MixInData(HashValue& state, const void* bytes, std::size_t length) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::uint32_t w0 = state.words[0], w1 = state.words[1], w2 = state.words[2];
  for (std::size_t i = 0; i < length; ++i) {
    w0 = (w0 ^ in[i]) * 0x01000193u;
    w1 = (w1 ^ w0) * 0x85EBCA6Bu;
    w1 ^= w1 >> 13;
    w2 = (w2 + w1) * 0xC2B2AE35u;
    w2 ^= w2 >> 16;
  }
  state.words[0] = w0;
  state.words[1] = w1;
  state.words[2] = w2;
}

void MixHash::MixInPiece(HashValue& state, const void* bytes, std::size_t length) {
  // Lengths add up modulo 2^32, so pieces of 2 and 3 bytes leave the same state as those 5 bytes
  // in one piece.
  state.words[3] += static_cast<std::uint32_t>(length);
  MixInData(state, bytes, length);
}

}  // namespace Zyl
