# Project item import: the server steps and the tagging of the host project's items.
target_sources(veyramedia_core PRIVATE
  link/ProjectItemImport.cpp
  link/ProjectItemsFetch.cpp
)
