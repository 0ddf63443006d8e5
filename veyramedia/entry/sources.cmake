target_sources(veyramedia_core PRIVATE entry/Empty.cpp)
