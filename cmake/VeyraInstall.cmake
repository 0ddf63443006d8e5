# Install rules, the exported CMake package (VeyraMedia::VeyraMedia, VeyraMedia::veyra-host)
# and veyramedia.pc. Included last by the top-level CMakeLists, once every target exists.
#
#   cmake --install build --prefix P
#
# installs the plug-in (libVeyraMedia.so.0 and its development link), the shared
# platform stand-ins it needs at run time, the public headers, the programs, the
# GStreamer element, the docs and the examples. Tests, benches and the internal static libraries are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VEYRA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VeyraMedia)
set(VEYRA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/VeyraMedia)

# The plug-in's soname follows the project's major version: libVeyraMedia.so.0.
set_target_properties(VeyraMedia PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(VeyraMedia INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/veyramedia/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# Code that calls the exports uses the foundation's types (GUIDs, strings, references).
target_link_libraries(VeyraMedia INTERFACE Veyra::Foundation Veyra::Media Veyra::LinkClient)
# A program linked against the installation finds it at run time through its run path,
# also once the program itself is installed (CMake replaces only the run path it made).
target_link_options(VeyraMedia INTERFACE
  "$<INSTALL_INTERFACE:LINKER:-rpath,$<INSTALL_PREFIX>/${CMAKE_INSTALL_LIBDIR}>")

# The shared platform stand-ins and the link client: exported, since the plug-in's
# headers use their types. Their include folders are the build tree's until installed.
set(VEYRA_EXPORTED_LIBRARIES platform_foundation platform_media linkwire linkclient)
set_target_properties(platform_foundation PROPERTIES EXPORT_NAME Foundation)
set_target_properties(platform_media PROPERTIES EXPORT_NAME Media)
set_target_properties(linkwire PROPERTIES EXPORT_NAME LinkWire)
set_target_properties(linkclient PROPERTIES EXPORT_NAME LinkClient)
foreach(library IN LISTS VEYRA_EXPORTED_LIBRARIES)
  get_target_property(folders ${library} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(folder IN LISTS folders)
    list(APPEND wrapped "$<BUILD_INTERFACE:${folder}>")
  endforeach()
  set_target_properties(${library} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "${wrapped};$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
endforeach()

# Libraries find each other beside themselves, programs in ../lib.
set(VEYRA_INSTALLED_LIBRARIES VeyraMedia ${VEYRA_EXPORTED_LIBRARIES} platform_ui renderserver)
set_target_properties(${VEYRA_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS VeyraMedia ${VEYRA_EXPORTED_LIBRARIES} EXPORT VeyraMediaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Loaded at run time (the render settings dialog, the in-process render server).
install(TARGETS platform_ui renderserver LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# A program of this project, exported as VeyraMedia::NAME. A new program is one call.
function(veyra_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${target} EXPORT VeyraMediaTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
veyra_install_program(veyra-host)
# The demo's media writer, which veyra-host runs from its own folder.
veyra_install_program(veyra-sample-media)
if(TARGET veyra-render-server)
  veyra_install_program(veyra-render-server)
endif()

# The GStreamer element, where GStreamer looks for plug-ins under the prefix
# (GST_PLUGIN_PATH=PREFIX/lib/gstreamer-1.0, or the system's folder for /usr). It finds
# the libraries in the folder above, and loads the plug-in from there.
if(TARGET gstveyra)
  set_target_properties(gstveyra PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS gstveyra LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0)
endif()

# Public headers, each library's folders as they are in the tree.
install(DIRECTORY
  ${PROJECT_SOURCE_DIR}/veyramedia/include/
  ${PROJECT_SOURCE_DIR}/platform/foundation/include/
  ${PROJECT_SOURCE_DIR}/platform/media/include/
  ${PROJECT_SOURCE_DIR}/linkwire/include/
  ${PROJECT_SOURCE_DIR}/linkclient/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/INSTALL.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VEYRA_INSTALL_DATADIR}/examples)

# The CMake package. Versions 0.x are compatible only within one minor version (0.1.x
# with 0.1), later ones within one major version: the soname changes with the major
# version, and before 1.0 a minor version may change the boundary.
install(EXPORT VeyraMediaTargets NAMESPACE VeyraMedia:: DESTINATION ${VEYRA_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VeyraMediaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VeyraMediaConfig.cmake INSTALL_DESTINATION ${VEYRA_INSTALL_CMAKEDIR})
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VEYRA_COMPATIBILITY SameMinorVersion)
else()
  set(VEYRA_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VeyraMediaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY ${VEYRA_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/VeyraMediaConfig.cmake ${PROJECT_BINARY_DIR}/VeyraMediaConfigVersion.cmake
  DESTINATION ${VEYRA_INSTALL_CMAKEDIR})

# pkg-config: paths relative to the .pc file, so the installed tree may be moved; the
# libraries' folder also as the run path of what is linked against them.
file(RELATIVE_PATH VEYRA_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" VEYRA_PC_TO_PREFIX "${VEYRA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/veyramedia.pc.in ${PROJECT_BINARY_DIR}/veyramedia.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/veyramedia.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
