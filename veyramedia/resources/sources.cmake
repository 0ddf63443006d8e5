# The localised string tables and the dialog layouts, embedded at build time.
set(veyra_string_languages de)
set(veyra_string_files "")
foreach(language ${veyra_string_languages})
  list(APPEND veyra_string_files ${CMAKE_CURRENT_SOURCE_DIR}/resources/strings/${language}.txt)
endforeach()
set(veyra_string_tables_cpp ${CMAKE_CURRENT_BINARY_DIR}/resources/EmbeddedStringTables.cpp)
add_custom_command(OUTPUT ${veyra_string_tables_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${veyra_string_tables_cpp} "-DNAMES=${veyra_string_languages}"
          "-DFILES=${veyra_string_files}" -DFUNCTION=EmbeddedStringTables
          -P ${CMAKE_CURRENT_SOURCE_DIR}/resources/EmbedFiles.cmake
  DEPENDS ${veyra_string_files} ${CMAKE_CURRENT_SOURCE_DIR}/resources/EmbedFiles.cmake
  COMMENT "Embedding the string tables"
  VERBATIM)

# Layouts are resources of type KALO named by their file's stem in capitals.
set(veyra_layout_stems VitrelRenderSettingsDialog)
set(veyra_layout_names "")
set(veyra_layout_files "")
foreach(stem ${veyra_layout_stems})
  string(TOUPPER ${stem} name)
  list(APPEND veyra_layout_names ${name})
  list(APPEND veyra_layout_files ${CMAKE_CURRENT_SOURCE_DIR}/resources/layouts/${stem}.kalo)
endforeach()
set(veyra_layouts_cpp ${CMAKE_CURRENT_BINARY_DIR}/resources/EmbeddedLayouts.cpp)
add_custom_command(OUTPUT ${veyra_layouts_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${veyra_layouts_cpp} "-DNAMES=${veyra_layout_names}"
          "-DFILES=${veyra_layout_files}" -DFUNCTION=EmbeddedLayouts
          -P ${CMAKE_CURRENT_SOURCE_DIR}/resources/EmbedFiles.cmake
  DEPENDS ${veyra_layout_files} ${CMAKE_CURRENT_SOURCE_DIR}/resources/EmbedFiles.cmake
  COMMENT "Embedding the dialog layouts"
  VERBATIM)

target_sources(veyramedia_core PRIVATE
  resources/LibraryResources.cpp
  resources/StringTables.cpp
  ${veyra_string_tables_cpp}
  ${veyra_layouts_cpp}
)
