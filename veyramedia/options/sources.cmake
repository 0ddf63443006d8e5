# The preferences blob and the reading of the compositing application's render options.
target_sources(veyramedia_core PRIVATE
  options/PreferencesBlob.cpp
  options/RenderOptionsReader.cpp
)
