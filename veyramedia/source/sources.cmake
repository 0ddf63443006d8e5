# The source object of a linked clip: identity and video properties, frames, audio,
# stills and segments.
target_sources(veyramedia_core PRIVATE
  source/AudioStream.cpp
  source/FrameRenders.cpp
  source/LinkHealer.cpp
  source/PendingRender.cpp
  source/SequenceData.cpp
  source/SequenceReplies.cpp
  source/SharedMemoryRetry.cpp
  source/SourceLink.cpp
  source/SubClipStreams.cpp
  source/VeyraSource.cpp
  source/VeyraSourceAdjust.cpp
  source/VeyraSourceFrames.cpp
  source/VeyraSourceIdentifiers.cpp
)
