# The program's view of the host platform: trace lines.
target_sources(veyramedia_core PRIVATE
  host/TraceLine.cpp
)
