# The media module interfaces, registry and host kind.
target_sources(platform_media PRIVATE
  src/Ketl/FileTypeEntry.cpp
  src/Ketl/IMediaModule.cpp
  src/Ketl/MediaModuleRegistry.cpp
  src/Tov/ApplicationType.cpp
)
