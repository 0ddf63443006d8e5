#include "OutgoingQueue.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "OutgoingWriter.h"
#include "linkwire/MessageSink.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {
namespace {

void TraceCutOff(const std::string& reason) {
  nuvcore::debug::TraceLine("VeyraRenderServer", 0, "closing a client connection: " + reason);
}

}  // namespace

OutgoingQueue::OutgoingQueue(std::shared_ptr<wire::FramedSocket> socket, std::weak_ptr<OutgoingWriter> writer, Limits limits)
    : mSocket(std::move(socket)), mWriter(std::move(writer)), mLimits(limits) {}

void OutgoingQueue::Send(const wire::Message& message, std::uint64_t channel) {
  wire::FramedSocket::Outgoing frame = mSocket->Encode(message, channel);
  std::lock_guard lock(mMutex);
  if (mCutOff) throw wire::FramedSocketError("the connection to the client was cut off");
  std::size_t sent = 0;
  if (mWaiting.empty()) {
    // The usual case: the socket takes the whole frame now, on this thread.
    try {
      sent = mSocket->SendSome(frame, 0);
    } catch (const wire::FramedSocketError& error) {
      CutOffLocked(error.what());
      throw;
    }
    if (sent == frame.Size()) return;
  } else if (mWaitingBytes >= mLimits.waitingBytes) {
    // Beyond the bound: small frames only, up to the bound once more.
    if (!mCutOffBytes) mCutOffBytes = mWaitingBytes + mLimits.waitingBytes;
    if (mWaitingBytes >= *mCutOffBytes) {
      const std::string reason = "the client does not read its replies (" + std::to_string(mWaitingBytes) + " bytes wait)";
      CutOffLocked(reason);
      throw wire::FramedSocketError(reason);
    }
    if (frame.Size() > kSmallFrameBytes)
      throw wire::NoRoomError("the client has " + std::to_string(mWaitingBytes) + " bytes of replies still to read; a reply of " +
                              std::to_string(frame.Size()) + " bytes waits for none");
  }
  if (sent == 0 && !frame.descriptors.empty()) {
    // The frame's descriptors have not gone: the frame keeps copies of them, since their
    // owners close theirs once the frame is handed over.
    for (int& descriptor : frame.descriptors) {
      wire::UniqueFd copy(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
      if (!copy.IsValid())
        throw wire::NoRoomError(std::string("a reply that must wait cannot keep its block: ") + std::strerror(errno));
      descriptor = copy.Get();
      frame.owned.push_back(std::move(copy));
    }
  }
  if (sent > 0) frame.descriptors.clear();
  const bool first = mWaiting.empty();
  mWaitingBytes += frame.Size() - sent;
  mWaiting.push_back({std::move(frame), sent});
  if (!first) return;
  mStalledSince = Clock::now();
  // Without a writer (its server stopped) nothing more goes; the session ends meanwhile.
  if (const auto writer = mWriter.lock()) writer->Wake();
}

void OutgoingQueue::SendWaitingLocked() {
  while (!mWaiting.empty()) {
    Waiting& front = mWaiting.front();
    const std::size_t now = mSocket->SendSome(front.frame, front.sent);
    if (now == 0) return;
    mStalledSince = Clock::now();
    front.sent += now;
    mWaitingBytes -= now;
    // The descriptors went with the first byte; their copies close now.
    front.frame.descriptors.clear();
    front.frame.owned.clear();
    if (front.sent == front.frame.Size()) mWaiting.pop_front();
    if (mWaitingBytes < mLimits.waitingBytes) mCutOffBytes.reset();
  }
}

void OutgoingQueue::Flush() {
  std::lock_guard lock(mMutex);
  if (mCutOff) return;
  try {
    SendWaitingLocked();
  } catch (const wire::FramedSocketError& error) {
    CutOffLocked(error.what());
  }
}

std::optional<OutgoingQueue::Clock::time_point> OutgoingQueue::StalledSince() const {
  std::lock_guard lock(mMutex);
  if (mWaiting.empty()) return std::nullopt;
  return mStalledSince;
}

void OutgoingQueue::CutOff(const std::string& reason) {
  std::lock_guard lock(mMutex);
  CutOffLocked(reason);
}

void OutgoingQueue::CutOffLocked(const std::string& reason) {
  if (mCutOff) return;
  mCutOff = true;
  mWaiting.clear();
  mWaitingBytes = 0;
  mCutOffBytes.reset();
  TraceCutOff(reason);
  mSocket->Shutdown();
}

}  // namespace veyra::renderserver
