target_sources(linkclient PRIVATE src/Placeholder.cpp)
