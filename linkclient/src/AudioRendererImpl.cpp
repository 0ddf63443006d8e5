#include "AudioRendererImpl.h"

#include <algorithm>
#include <utility>

#include "CallAccounting.h"
#include "CallbackThreads.h"
#include "Completions.h"
#include "FailureReasonScope.h"
#include "FaultRegistry.h"

namespace veyra {

namespace {

// Whether fault injection waits for a call of RenderAudio, or for a block's mapping.
bool FaultsWait() { return FaultsPending(Operation::RenderAudio) || BlockMappingFaultsPending(); }

// Where the server began the block of an answer, when its reply says (a failure after
// the block was rendered says too).
std::optional<std::int64_t> BlockStart(const Answer& answer) {
  if (!answer.body) return std::nullopt;
  try {
    return wire::RenderAudioReply::FromVariant(answer.body).firstFrame;
  } catch (const std::exception&) {
    // A reply without a readable position moved nothing that can be told.
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> AudioRendererImpl::NextStartLocked(Stream& stream, std::int64_t framesPerBlock) {
  const std::optional<std::int64_t> start = stream.from ? stream.from : stream.asked;
  stream.from.reset();
  if (start) {
    stream.asked = *start + framesPerBlock;
  } else {
    ++stream.unplaced;
  }
  return start;
}

void AudioRendererImpl::DropAheadLocked(Stream& stream) {
  if (stream.ahead.empty()) return;
  const std::int64_t first = stream.ahead.front()->start;
  stream.from = stream.from ? std::min(*stream.from, first) : first;
  stream.asked = stream.from;
  stream.ahead.clear();
  stream.ended = false;
}

void AudioRendererImpl::Deliver(const RenderCallback& callback, nuvcore::utility::Guid requestID, const Answer& answer) {
  std::int32_t status = FailureStatus(answer);
  boost::shared_ptr<xlane::BinaryReference> block;
  if (answer.Succeeded()) {
    block = answer.block;
    if (!block) status = kConnectionStatus_TransportFailed;
  }
  if (callback) callback(requestID, block, status);
}

void AudioRendererImpl::Ask(RenderCallback callback, nuvcore::utility::Guid requestID, const std::shared_ptr<Ahead>& ahead) {
  const std::lock_guard order(mSendOrder);
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> from;
  {
    std::lock_guard lock(mStream->mutex);
    from = mStream->from;
    start = NextStartLocked(*mStream, mFramesPerBlock);
    if (ahead) {
      ahead->start = start.value_or(0);
      mStream->ahead.push_back(ahead);
    }
  }
  Completion done = [callback = std::move(callback), requestID, stream = mStream, ahead, start,
                     framesPerBlock = mFramesPerBlock](Answer answer) {
    RenderCallback claimant;
    nuvcore::utility::Guid claimantID;
    {
      std::lock_guard lock(stream->mutex);
      // Where the server began this block: the stream's place, once there is one.
      const std::optional<std::int64_t> began = start ? start : BlockStart(answer);
      if (!start) {
        --stream->unplaced;
        if (began && answer.Succeeded() && !stream->from)
          stream->asked = std::max(stream->asked.value_or(*began + framesPerBlock), *began + framesPerBlock);
      }
      if (!answer.Succeeded() && began) {
        // The block, and every block asked ahead after it, is asked for again.
        stream->from = stream->from ? std::min(*stream->from, *began) : *began;
        stream->asked = stream->from;
        // This one's caller still gets the failure.
        std::erase_if(stream->ahead, [&](const std::shared_ptr<Ahead>& later) { return later != ahead && later->start >= *began; });
        stream->ended = false;
      } else if (answer.Succeeded() && answer.block && answer.block->GetSize() == 0) {
        stream->ended = true;
      }
      if (ahead) {
        ahead->answered = true;
        ahead->answer = answer;
        if (!ahead->claimed) return;  // it waits for its caller, or was dropped
        claimant = std::move(ahead->callback);
        claimantID = ahead->requestID;
      }
    }
    if (!ahead) {
      Deliver(callback, requestID, answer);
      return;
    }
    // The caller's call, counted when it was made, ends here.
    Deliver(claimant, claimantID, answer);
    CountCallbackDone();
  };
  if (ahead) {
    mRemote.GetConnection()->CallAhead<wire::RenderAudio>(mRemote.Token(), {.handle = mRemote.Handle(), .requestID = requestID, .from = from},
                                                          std::move(done));
  } else {
    mRemote.Call<wire::RenderAudio>({.requestID = requestID, .from = from}, std::move(done));
  }
}

void AudioRendererImpl::AskAhead() {
  for (;;) {
    {
      std::lock_guard lock(mStream->mutex);
      // Blocks are asked ahead only where the stream's place is known.
      if (mStream->ended || mStream->ahead.size() >= kBlocksAhead || (!mStream->from && !mStream->asked) || mStream->unplaced > 0)
        return;
    }
    Ask(RenderCallback(), nuvcore::utility::Guid::CreateUnique(), std::make_shared<Ahead>());
  }
}

void AudioRendererImpl::RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) {
  if (!mRemote.GetConnection()->AsksAhead() || FaultsWait()) {
    {
      std::lock_guard lock(mStream->mutex);
      DropAheadLocked(*mStream);
    }
    Ask(std::move(callback), requestID, nullptr);
    return;
  }
  std::shared_ptr<Ahead> ahead;
  bool answered = false;
  {
    std::lock_guard lock(mStream->mutex);
    if (!mStream->ahead.empty()) {
      ahead = std::move(mStream->ahead.front());
      mStream->ahead.pop_front();
      ahead->claimed = true;
      answered = ahead->answered;
      if (!answered) {
        ahead->callback = std::move(callback);
        ahead->requestID = requestID;
      }
    }
  }
  if (!ahead) {
    Ask(std::move(callback), requestID, nullptr);
  } else {
    CountCall(Operation::RenderAudio, {});
    if (answered) {
      // The block came before its caller: its callback runs on a link-client thread, as
      // every callback does, with the failure's reason at hand.
      CallbackThreads().Post([callback = std::move(callback), requestID, answer = ahead->answer] {
        const FailureReasonScope reason(answer);
        Deliver(callback, requestID, answer);
        CountCallbackDone();
      });
    }
  }
  AskAhead();
}

void AudioRendererImpl::ContinueFrom(std::int64_t frame) {
  std::lock_guard lock(mStream->mutex);
  mStream->ahead.clear();
  mStream->from = frame;
  mStream->asked = frame;
  mStream->ended = false;
}

}  // namespace veyra
