# target_sources(platform_media PRIVATE ...) for media types, frames, audio.
