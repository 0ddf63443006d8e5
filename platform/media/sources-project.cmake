# The host's project model: the back-end that makes projects from items XML, projects,
# items and their properties, and project load support.
target_sources(platform_media PRIVATE
  src/Hulm/Backend.cpp
  src/Hulm/ProjectItemsXmlReader.cpp
  src/Hulm/PropertyStore.cpp
  src/Hulm/XmlBackend.cpp
  src/Hulm/XmlProject.cpp
  src/Hulm/XmlProjectItem.cpp
  src/Ketl/ProjectLoadStatus.cpp
  src/Ketl/ProjectLoadSupport.cpp
)
