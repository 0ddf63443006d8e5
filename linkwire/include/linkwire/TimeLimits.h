#pragma once
// The link's waits for a peer that may never answer: each ends the connection when its
// time runs out, so that a silent or stalled peer holds neither a thread nor memory for
// long. Every frame travels in milliseconds; the limits leave room for a loaded machine.
// VEYRA_LINK_TIME_LIMIT_MS sets them all at once (for a peer stopped in a debugger, or
// a test that wants its answer soon).
#include <chrono>
#include <string>

namespace veyra::wire {

struct TimeLimits {
  // A client's whole hello must come to the server within this of connecting.
  std::chrono::milliseconds serverHello{5000};
  // The server's whole hello answer must come to the client within this of connecting.
  std::chrono::milliseconds clientHello{10000};
  // From a frame's first byte to its last, both ways: a frame that stops inside ends
  // the connection.
  std::chrono::milliseconds frame{10000};
  // A server's replies that a client leaves unread for this long end its connection.
  std::chrono::milliseconds unreadReplies{10000};
};

// VEYRA_LINK_TIME_LIMIT_MS milliseconds for every limit, when it is set to a whole
// number from 1 to 3,600,000; otherwise the defaults (a value that is not taken is said
// once on standard error). Read at each call, so that each new link takes the setting
// of its time. Any thread.
TimeLimits LinkTimeLimits();
// The limits for a VEYRA_LINK_TIME_LIMIT_MS of `setting` (null when unset); `problem`,
// when given, is set to what is wrong with a setting that is not taken. Pure.
TimeLimits LinkTimeLimitsFrom(const char* setting, std::string* problem = nullptr);

}  // namespace veyra::wire
