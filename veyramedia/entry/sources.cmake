# The exported functions, library-wide state and start-up.
target_sources(veyramedia_core PRIVATE
  entry/EntryPoints.cpp
  entry/IsMediaVeyra.cpp
  entry/LibraryState.cpp
  entry/ProjectItems.cpp
  entry/SourceSelector.cpp
)
