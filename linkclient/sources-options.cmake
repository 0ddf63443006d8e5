# target_sources(linkclient PRIVATE ...) for the render options value types.
