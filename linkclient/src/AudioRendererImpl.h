#pragma once
// The client's audio render stream. It asks the server for the stream's next blocks
// ahead of its caller (kBlocksAhead of them), and answers each RenderAudio with the
// block asked for ahead when there is one, so that reading a stream block after block
// costs the rendering of a block, not a round trip to the server each. Its callers see
// the stream as if every block were asked for when they call: one block per
// RenderAudio, in order, counted as one RenderAudio each. A block that failed (the
// server answered a failure, or this side could not take it) is asked for again by the
// next RenderAudio ("from"), and the blocks asked ahead after it are dropped, so that a
// failed block leaves the stream where it was. While fault injection has a fault for
// RenderAudio or for block mappings pending, blocks are asked for one by one as called,
// so that each fault meets the call it is set for; and over a link whose round trips cost
// little (in process), too. Thread-safe.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "RemoteObject.h"
#include "veyra/AudioRenderer.h"

namespace veyra {

class AudioRendererImpl : public AudioRenderer {
 public:
  // Blocks asked for ahead of the caller: enough for a round trip to take no longer
  // than rendering them (a 1024-sample block takes about 16 µs, a round trip 50 µs).
  static constexpr std::size_t kBlocksAhead = 4;

  // A stream whose blocks hold `framesPerBlock` frames (the count asked for divided
  // among the channels).
  AudioRendererImpl(std::shared_ptr<Connection> connection, std::uint64_t handle, std::int64_t framesPerBlock)
      : mRemote(std::move(connection), handle), mFramesPerBlock(framesPerBlock) {}
  void RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) override;
  void ContinueFrom(std::int64_t frame) override;

 private:
  // One block asked for ahead: where it begins, its answer once it came, and the caller
  // it goes to once one asked for it.
  struct Ahead {
    std::int64_t start = 0;  // a stream frame, as the server counts them
    bool answered = false;
    Answer answer;
    bool claimed = false;
    RenderCallback callback;
    nuvcore::utility::Guid requestID;
  };
  // Shared with the completions, which may run after the renderer is gone.
  struct Stream {
    std::mutex mutex;
    std::optional<std::int64_t> from;  // where the next block asked for must begin, after a failure
    // Where the block asked for next begins, when no `from`: known once an answer told
    // where its block began (the stream's first frame is the server's).
    std::optional<std::int64_t> asked;
    int unplaced = 0;   // calls in flight whose block's start was not known when sent
    bool ended = false;  // a block past the stream's end came: nothing more to ask
    // Asked for and not yet claimed by a caller, in the order asked; an entry dropped
    // (a failure before it, ContinueFrom, a fault pending) lives on only in its
    // completion, which then lets its block go.
    std::deque<std::shared_ptr<Ahead>> ahead;
  };

  // Sends a RenderAudio for the next block: for `callback` (counted and faulted as the
  // caller's call), or ahead of any caller (`ahead`).
  void Ask(RenderCallback callback, nuvcore::utility::Guid requestID, const std::shared_ptr<Ahead>& ahead);
  // Asks ahead until kBlocksAhead blocks wait unclaimed, unless the stream ended.
  void AskAhead();
  // The start the next block asked for has, when known, moving the stream on. Stream
  // lock held.
  static std::optional<std::int64_t> NextStartLocked(Stream& stream, std::int64_t framesPerBlock);
  // Drops the unclaimed blocks asked ahead; the next block asked for begins where the
  // first of them would have. Stream lock held.
  static void DropAheadLocked(Stream& stream);
  // A block's answer to its caller.
  static void Deliver(const RenderCallback& callback, nuvcore::utility::Guid requestID, const Answer& answer);

  RemoteObject mRemote;
  const std::int64_t mFramesPerBlock;
  // Held from a block's start being fixed until its call is sent, so that calls reach
  // the server in the order of their starts (the server fixes a block on arrival).
  std::mutex mSendOrder;
  const std::shared_ptr<Stream> mStream = std::make_shared<Stream>();
};

}  // namespace veyra
