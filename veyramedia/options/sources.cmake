# target_sources(veyramedia_core PRIVATE ...) for this room.
