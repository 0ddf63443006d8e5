# The media info object: identity, properties, metadata, progress messages.
target_sources(veyramedia_core PRIVATE
  mediainfo/LinkIntegrity.cpp
  mediainfo/LinkRecovery.cpp
  mediainfo/MediaInfoLink.cpp
  mediainfo/PostProgress.cpp
  mediainfo/RenderSettings.cpp
  mediainfo/VeyraMediaInfo.cpp
  mediainfo/VeyraMediaInfoAudio.cpp
  mediainfo/VeyraMediaInfoCaptions.cpp
  mediainfo/VeyraMediaInfoLinks.cpp
  mediainfo/VeyraMediaInfoMetadata.cpp
  mediainfo/VeyraMediaInfoProperties.cpp
  mediainfo/VeyraProgress.cpp
)
# Server selection and the opening chain (in the link room, listed with the media info
# whose members they are).
include(${CMAKE_CURRENT_LIST_DIR}/../link/sources-opening.cmake)
