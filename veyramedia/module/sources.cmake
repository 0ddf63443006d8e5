# The media module and media info creation.
target_sources(veyramedia_core PRIVATE
  module/CreateMediaInfo.cpp
  module/ModuleFileTypes.cpp
  module/VeyraMediaModule.cpp
)
