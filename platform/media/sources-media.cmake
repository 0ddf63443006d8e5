# Media types, sources, frames, frame cache, audio, pools, binary data, shared blocks.
target_sources(platform_media PRIVATE
  src/AudioTypes.cpp
  src/VideoTypes.cpp
  src/Hulm/CreateCaptioningSource.cpp
  src/Hulm/GeneratedVideoStream.cpp
  src/Hulm/MediaFactory.cpp
  src/Hulm/WebVTTCaptioningSource.cpp
  src/Velm/AudioBuffer.cpp
  src/Pixa/BlockVideoFrame.cpp
  src/Pixa/FrameCacheBudget.cpp
  src/Pixa/SharedVideoFrameCache.cpp
  src/Pixa/WrapVideoFrameAroundBinaryReference.cpp
  src/Ketl/AudioConformer.cpp
  src/Ketl/AudioSourcePool.cpp
  src/Ketl/CallbackInstanceIDs.cpp
  src/Ketl/ClipBlockReader.cpp
  src/Ketl/ConformedAudioSourceFile.cpp
  src/Ketl/ImportableFileTypeUtils.cpp
  src/Ketl/ImportedAudioSource.cpp
  src/Ketl/VideoStreamWithSequenceFieldTypeSuiteObject.cpp
  src/Ingra/FileOpenExclusion.cpp
  src/Quor/BinaryData.cpp
  src/xlane/IdleBlockRelease.cpp
  src/xlane/VideoBlockHeader.cpp
)
target_link_libraries(platform_media PRIVATE PkgConfig::SOXR pugixml::pugixml)
