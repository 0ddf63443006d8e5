#pragma once
// A message across the transport seam between the link client and a render server.
// Everything in it is plain data: a call number, an operation name, a variant-tree
// body and the file descriptors that travel with it (memfd blocks). It encodes to one
// JSON text, so an in-process and a socket transport carry exactly the same thing.
//
// Descriptors are borrowed: they are valid while the receiver handles the message;
// a receiver that keeps a block maps it (or duplicates its descriptor). A descriptor
// the receiving process could not take (its open-file limit reached) is -1, and
// `lostDescriptorsError` says why.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nuvcore/serialization/Variant.h"

namespace veyra::wire {

struct Message {
  // Client calls number their requests from 1; the reply carries the same number.
  // Events and one-way messages carry 0.
  std::uint64_t callID = 0;
  std::string op;
  nuvcore::serialization::Variant body;
  std::vector<int> descriptors;
  int lostDescriptorsError = 0;  // errno; set by the receiving side only, never encoded
  // Set by a socket's reader when nothing else had come behind this message: its work
  // may then run on that thread without keeping another message waiting. Never encoded.
  bool aloneOnSocket = false;
};

// A message that cannot be encoded: a text in it is not UTF-8, or a value is of a kind
// the wire does not carry. Nothing of the message was sent.
class EncodeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What a message's text may hold, so that reading it costs a bounded multiple of its
// bytes: values nested at most kMaxMessageDepth deep, at most kMaxMessageEntries in one
// array or object (the longest list a server sends has 100,000), and at most one value
// per kBytesPerMessageValue bytes of text beyond the first kMessageValueAllowance, and
// kMaxMessageValues in all. A tree costs about 80 to 150 bytes a value (beside its
// texts' bytes), so a message's values cost at most about 35 times its text (a small
// message at most about half a megabyte more), and at most about 600 MB however long
// the text. docs/link-protocol.md states them.
inline constexpr int kMaxMessageDepth = 64;
inline constexpr std::size_t kMaxMessageEntries = std::size_t(1) << 18;
inline constexpr std::size_t kBytesPerMessageValue = 4;
inline constexpr std::size_t kMessageValueAllowance = 4096;
inline constexpr std::size_t kMaxMessageValues = std::size_t(1) << 22;
// The limits for a text of `textBytes`. Pure.
nuvcore::serialization::JSONLimits MessageJSONLimits(std::size_t textBytes);

// The message's JSON text (descriptors travel beside it; their count is in the text).
// Throws EncodeError for a message that cannot be encoded, or whose text the receiver
// would refuse (MessageJSONLimits). Pure; thread-safe.
std::string EncodeMessage(const Message& message);
// Reads a message from its JSON text and the descriptors that came with it. Throws
// std::invalid_argument for malformed text, a text beyond MessageJSONLimits, or a
// descriptor count that does not match.
Message DecodeMessage(std::string_view text, std::vector<int> descriptors);

}  // namespace veyra::wire
