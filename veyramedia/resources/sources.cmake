# The localised string tables (and, later, the dialog layout), embedded at build time.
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
target_sources(veyramedia_core PRIVATE
  resources/StringTables.cpp
  ${veyra_string_tables_cpp}
)
