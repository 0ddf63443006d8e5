# The preferences blob, the reading of the compositing application's render options and
# the render settings dialog.
target_sources(veyramedia_core PRIVATE
  options/PreferencesBlob.cpp
  options/RenderOptionsReader.cpp
  options/RenderOptionsRenewal.cpp
  options/ShowVitrelRenderSettingsDialog.cpp
  options/VitrelRenderSettingsDialog.cpp
)
