# project_test_library(NAME SOURCES... [LIBS...])
# Declares a test-only static library: helpers that only tests link (a stand-in server, temporary
# directories, a private database cluster). It is made only when BUILD_TESTING is on (otherwise the
# call declares nothing, so a folder may call it unconditionally), it is never installed nor
# exported, and it carries the target property PROJECT_TEST_ONLY, so that a reader of the build
# (or a check) can tell it from the libraries the programs are made of. Its headers are included
# by their path under the project root, as every library's of the tree.
function(project_test_library name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PTL "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT PTL_SOURCES)
    message(FATAL_ERROR "project_test_library(${name}): no SOURCES")
  endif()
  add_library(${name} STATIC ${PTL_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${PTL_LIBS})
  set_target_properties(${name} PROPERTIES PROJECT_TEST_ONLY TRUE)
endfunction()
