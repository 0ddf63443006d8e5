#pragma once
// Control of the link client as a whole. The client starts on the first
// CreateVeyraServer; its transport is chosen by VEYRA_LINK: "spawn" (default: a
// veyra-render-server process started on first use, one per host process, stopped by
// Shutdown and when this process ends), "socket:PATH" (a server already listening at
// PATH) or "inproc" (the engine on its own threads in this process, for unit tests).
// docs/link-protocol.md describes the wire. Callbacks run on a small pool of
// link-client threads that grows when callbacks block.
#include <chrono>
#include <string>

namespace veyra {

// When the spawn transport stops starting a server that keeps dying: after `deaths`
// deaths within `window`, starting one is refused at once for `backoff`, with a reason
// naming the deaths; then one server is started again, and when that one dies within
// `window` too, the next back-off begins at once.
struct RestartLimits {
  int deaths = 3;
  std::chrono::milliseconds window{10'000};
  std::chrono::milliseconds backoff{30'000};
};

class LinkClient {
 public:
  // Ends every connection: calls in flight answer kConnectionStatus_ClientShutDown,
  // and so does every later call on objects made before. The next CreateVeyraServer
  // starts afresh. Waits for the callbacks it caused to be queued, not run. Any thread.
  static void Shutdown();
  // Waits until every callback queued so far has run. Not from a link-client thread
  // (answers at once there). Any other thread.
  static void WaitForIdle();
  // True on a link-client callback thread. Any thread.
  static bool IsLinkClientThread();
  // The transport the client uses or will use: "spawn", "socket:PATH" or "inproc". Any thread.
  static std::string TransportName();
  // Why VEYRA_LINK names no transport this build offers, naming the variable and the
  // values it accepts; empty when it names one (or is unset). Any thread.
  static std::string TransportSettingError();
  // The process id of the server the spawn transport started, or 0 when none runs
  // (for tests and tools that watch the server). Any thread.
  static int ServerProcessID();
  // Replaces the limits on restarting a spawned server that keeps dying (the defaults
  // of RestartLimits unless set). Any thread.
  static void SetRestartLimits(const RestartLimits& limits);
  // Why the last attempt to reach a render server failed (the server program could not
  // be started or did not get ready, nothing listens at the socket...); empty when the
  // last attempt succeeded or none was made. Lets a host name the cause of a failed
  // import instead of blaming the project. Any thread.
  static std::string LastConnectionError();
  // Inside a callback that reports a failure: why the call failed, in the render
  // server's words (a project file's fault names the file and the member, "PATH:
  // sources[0].duration: must be more than 0") or the client's; empty when the failure
  // came without a reason (an object destroyed, the client shut down, an injected
  // status). Empty outside callbacks and in callbacks of calls that succeeded. It is the
  // reason of the callback running on this thread, so read it in the callback itself
  // (a callback that hands its status to another thread takes the reason along).
  // The same text whichever transport carries the call.
  static std::string CallFailureReason();
};

}  // namespace veyra
