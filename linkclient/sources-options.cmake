# The compositing application's render options value types and their writer.
target_sources(linkclient PRIVATE src/VitrelRenderOptions.cpp)
