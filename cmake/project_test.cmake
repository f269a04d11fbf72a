# project_test(NAME SOURCES... LIBS... [LABELS...] [WHOLE])
# Declares one GoogleTest executable and registers it with CTest: each case as a test of its own,
# or, with WHOLE, the executable as one test that runs alone (for cases sharing costly fixtures).
# A case's CTest name is its GoogleTest name (NO_PRETTY_VALUES): every parameterized suite names
# its cases with a name generator, so that names are readable and the same in every build.
function(project_test name)
  cmake_parse_arguments(PT "WHOLE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${PT_SOURCES})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest_main Threads::Threads)
  if(PT_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE LABELS "${PT_LABELS}")
  elseif(PT_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${PT_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()
