include(GoogleTest)

# veyra_add_test(NAME LABEL area [BOTH_TRANSPORTS] SOURCES a.cpp b.cpp LIBS x y)
# One GoogleTest executable; every test in it carries the area label. Tests run over
# the in-process link (VEYRA_LINK=inproc); with BOTH_TRANSPORTS every test runs a
# second time over the socket link (VEYRA_LINK=spawn, a veyra-render-server process),
# named "socket/<test>" (ctest -R ^socket/ runs them alone).
function(veyra_add_test name)
  cmake_parse_arguments(ARG "BOTH_TRANSPORTS" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "veyra_add_test(${name}) needs a LABEL")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # The test code itself is built without optimisation, whatever the build type: its
  # speed is not what it checks, and optimising GoogleTest's generated code costs a
  # third of the build. The code under test keeps the build type's flags.
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests that leave a process without a free descriptor skip under AddressSanitizer and
  # UndefinedBehaviorSanitizer: their runtime checks memory it reports on through a pipe.
  if(VEYRA_SANITIZE)
    target_compile_definitions(${name} PRIVATE VEYRA_SANITIZED=1)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT VEYRA_LINK=inproc
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60)
  if(ARG_BOTH_TRANSPORTS)
    add_dependencies(${name} veyra-render-server)
    gtest_discover_tests(${name}
      TEST_PREFIX "socket/"
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT VEYRA_LINK=spawn
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# veyra_preload_sanitizer_runtime(TARGET)
# Tests that run GStreamer's tools on our instrumented element: the tools are not
# built with the sanitizers, so they need the runtime preloaded (VEYRA_ASAN_RUNTIME
# names it in the sanitized build).
function(veyra_preload_sanitizer_runtime target)
  if(NOT VEYRA_SANITIZE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE asan_runtime
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  target_compile_definitions(${target} PRIVATE VEYRA_ASAN_RUNTIME="${asan_runtime}")
endfunction()
