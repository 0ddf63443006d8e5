# target_sources(platform_media PRIVATE ...) for the module registry and host kind.
