# Server selection and the opening chain of a linked clip's media info.
target_sources(veyramedia_core PRIVATE
  link/OpenUbiqaAsset.cpp
  link/ServerKind.cpp
  link/MediaInfoOpening.cpp
)
