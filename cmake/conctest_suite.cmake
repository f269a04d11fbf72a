# add_conctest_suite(NAME DIR SERVER_COMMAND [WAIT_MS MS] [JOBS N] [JUNIT FILE] [PROGRAM PATH]
#                    [EACH_CASE] [JUDGE] [LABELS LABEL...])
# Adds the CTest test NAME: conctest-suite runs every case file (.case, .spec) directly in DIR,
# each against a fresh server started by `sh -c SERVER_COMMAND` ({socket} in it is replaced by the
# server's socket path), and the test passes when every transcript equals its X.expected file.
# WAIT_MS is conctest-suite's -w, JOBS its -j, JUNIT its --junit. PROGRAM is the conctest-suite to
# run: by default the conctest-suite target of this build, else the imported
# conctest::conctest-suite of find_package(conctest), else the one found on the PATH.
# SERVER_COMMAND may use generator expressions, for example "$<TARGET_FILE:myserver> --unix {socket}".
# EACH_CASE adds one test per case file instead, named NAME/CASE (CASE: the file name without its
# extension), so that a failing case is a test of its own; the case files are found when CMake
# configures (again whenever a file is added to DIR or removed), JOBS plays no part (ctest -j runs
# cases at once) and JUNIT is refused (ctest --output-junit writes one report for all).
# JUDGE passes --judge: each case is also judged serializable or not (it needs WAIT_MS).
function(add_conctest_suite name dir server_command)
  cmake_parse_arguments(ACS "EACH_CASE;JUDGE" "WAIT_MS;JOBS;JUNIT;PROGRAM" "LABELS" ${ARGN})
  string(FIND "${server_command}" "{socket}" placeholder)
  if(placeholder EQUAL -1)
    message(FATAL_ERROR "add_conctest_suite(${name}): the server command must hold {socket}")
  endif()
  if(ACS_JUDGE AND NOT DEFINED ACS_WAIT_MS)
    message(FATAL_ERROR "add_conctest_suite(${name}): JUDGE needs WAIT_MS (the judged run waits)")
  endif()
  if(ACS_EACH_CASE AND DEFINED ACS_JUNIT)
    message(FATAL_ERROR "add_conctest_suite(${name}): JUNIT and EACH_CASE exclude one another "
                        "(ctest --output-junit FILE reports every case)")
  endif()
  if(ACS_PROGRAM)
    set(program "${ACS_PROGRAM}")
  elseif(TARGET conctest-suite)
    set(program "$<TARGET_FILE:conctest-suite>")
  elseif(TARGET conctest::conctest-suite)
    set(program "$<TARGET_FILE:conctest::conctest-suite>")
  else()
    find_program(CONCTEST_SUITE_PROGRAM conctest-suite REQUIRED)
    set(program "${CONCTEST_SUITE_PROGRAM}")
  endif()
  set(args --server "${server_command}")
  if(DEFINED ACS_WAIT_MS)
    list(APPEND args -w ${ACS_WAIT_MS})
  endif()
  if(ACS_JUDGE)
    list(APPEND args --judge)
  endif()
  if(NOT ACS_EACH_CASE)
    if(DEFINED ACS_JOBS)
      list(APPEND args -j ${ACS_JOBS})
    endif()
    if(DEFINED ACS_JUNIT)
      list(APPEND args --junit "${ACS_JUNIT}")
    endif()
    add_test(NAME ${name} COMMAND "${program}" ${args} "${dir}")
    set(tests ${name})
  else()
    file(GLOB case_files CONFIGURE_DEPENDS "${dir}/*.case" "${dir}/*.spec")
    list(SORT case_files)
    if(NOT case_files)
      message(FATAL_ERROR "add_conctest_suite(${name}): no case file (.case, .spec) in ${dir}")
    endif()
    set(tests "")
    foreach(case_file IN LISTS case_files)
      get_filename_component(case_name "${case_file}" NAME_WLE)
      if("${name}/${case_name}" IN_LIST tests)
        message(FATAL_ERROR "add_conctest_suite(${name}): two case files named ${case_name} in ${dir}")
      endif()
      add_test(NAME "${name}/${case_name}" COMMAND "${program}" ${args} "${case_file}")
      list(APPEND tests "${name}/${case_name}")
    endforeach()
  endif()
  if(ACS_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ACS_LABELS}")
  endif()
endfunction()
