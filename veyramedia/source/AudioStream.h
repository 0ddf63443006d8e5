#pragma once
// AudioStream: the sound of a VeyraSource. The server's audio renderer is a stream that
// starts at a given time and then delivers consecutive blocks of interleaved 32-bit
// floats; the stream copies each block into the host's planar buffer and keeps track of
// where it stands. A read at the position where the previous block ended continues the
// stream; any other read, and every uncached read at time zero, opens a new stream at
// the asked position. The last buffer handed out by a read at a position is kept, so
// that the same position asked again is served without the server.
//
// When the link source is replaced, the stream goes on where it stood, in the new link
// source: after the link to the server was lost (the clip opened again by SourceLink's
// heal: the same content) and after a refresh that changed the content. The next block
// comes from a new stream of the new link source, from the same start and with blocks of
// as many frames, asked for the block at the kept position ("from"), so that the sound
// continues sample for sample; in the new layout and, when the rate changed, from the
// sample the kept position's time falls in. A block lost with the link is asked for once
// more there. A refresh also drops the kept last block: it holds the old content.
//
// Locks: ReadAt holds the audio read lock for the whole read, waits for the server
// included; the source lock (the SourceLink's) guards the renderer, the next sample
// index and the last block and is never held across a wait. The audio read lock comes
// before the source lock; no path takes them in the other order. Thread-safe.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>

#include "Velm/AudioBuffer.h"
#include "Zyl/Results.h"
#include "nuvcore/threads/RecursiveMutex.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"
#include "link/ReusedCallGate.h"
#include "source/SourceLink.h"
#include "veyra/AudioRenderer.h"

namespace VeyraMedia {

class AudioStream {
 public:
  // Reads the link source of `link`, which outlives the stream.
  explicit AudioStream(SourceLink& link) : mLink(link) {}
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Format queries: the link source is asked every time. Any thread.
  nuvmediatypes::FrameRate SampleRate();
  // 0 mono (label 0), 1 stereo (100 then 101), 2 six channels holding every legacy 5.1
  // label, 3 any 32 channels, -1 anything else.
  std::int32_t ChannelType();
  std::uint32_t ChannelCount();
  nuvmediatypes::AudioChannelLayout ChannelLayout();
  // Whether the link source has sound the host may hear: a 32-channel source is silent
  // in every host kind but the two that offer such sources. Asked afresh every time.
  bool IsUsable();

  // The block at `position` into ioBuffer; answers 0, or the failure of the render
  // (nothing is then kept as the last block). With reopen, a read at the continuation
  // time of a stream that a failed acquisition dropped opens it again instead of
  // failing. Without usable audio the buffer is silence. Any thread; blocks.
  Zyl::ResultCode ReadAt(Velm::AudioBuffer& ioBuffer, nuvmediatypes::TickTime position, bool reopen);
  // The next block of the stream into ioBuffer, opening a new stream at time zero first
  // with restart. Answers 0, or 0xa00f0001 without a stream or when the block could not
  // be had (the buffer is then not written). Any thread; blocks; takes no read lock.
  Zyl::ResultCode ReadNext(Velm::AudioBuffer& ioBuffer, bool restart);
  using LastBlockMap = std::map<nuvmediatypes::TickTime, Velm::AudioBuffer>;
  // What the stream let go under the source lock, for the caller to let go after it.
  struct Released {
    boost::shared_ptr<veyra::AudioRenderer> renderer;
    boost::shared_ptr<veyra::Source> source;
    LastBlockMap lastBlock;
  };
  // Source lock held, the new link source in place. The link source was replaced: by the
  // clip opened again after its link was lost, or, with contentChanged, by a refresh.
  // The open stream goes, and the next block comes from a new stream of the new link
  // source at the kept position; with contentChanged the kept last block goes too.
  [[nodiscard]] Released LinkReplacedLocked(bool contentChanged);

 private:
  // A stream's renderer, the link source it renders (its blocks are in that source's
  // layout) and the restart it belongs to.
  struct Stream {
    boost::shared_ptr<veyra::AudioRenderer> renderer;
    boost::shared_ptr<veyra::Source> source;
    std::uint64_t restart = 0;
  };

  // One block of the stream into buffer, opening a new stream at start first when
  // restart is set.
  Zyl::ResultCode RenderBlock(Velm::AudioBuffer& buffer, bool restart, nuvmediatypes::TickTime start);
  // A stream of `source` from `start`, blocks of `count` samples in all channels; after
  // a lost link, once more on the clip opened again (`source` then becomes its link source).
  boost::shared_ptr<veyra::AudioRenderer> OpenStream(ReusedCallGate& gate, boost::shared_ptr<veyra::Source>& source,
                                                     nuvmediatypes::TickTime start, std::uint32_t count);
  // The open stream; when the link source was replaced, the stream opened again on the
  // new one: from the same start, with blocks of as many frames, going on at the kept
  // position. No renderer when there is no stream, or the new one could not be had.
  Stream ContinuingStream(ReusedCallGate& gate);

  SourceLink& mLink;
  nuvcore::threads::RecursiveMutex mReadLock;
  // Guarded by the source lock. mNextSampleIndex counts samples at mStreamRate, the rate
  // of the link source the stream was opened on. mRestarts counts the streams opened
  // at a position; mContentChanges the refreshes that replaced the content. mResume:
  // the stream of a replaced link source waits to go on (mRenderer then empty).
  boost::shared_ptr<veyra::AudioRenderer> mRenderer;
  boost::shared_ptr<veyra::Source> mStreamSource;
  std::int64_t mNextSampleIndex = 0;
  nuvmediatypes::FrameRate mStreamRate;
  nuvmediatypes::TickTime mStreamStart = nuvmediatypes::kTime_Zero;
  std::uint32_t mStreamFrames = 0;
  std::uint64_t mRestarts = 0;
  std::uint64_t mContentChanges = 0;
  bool mResume = false;
  LastBlockMap mLastBlock;
};

}  // namespace VeyraMedia
