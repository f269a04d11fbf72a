# add_conctest_suite(NAME DIR SERVER_COMMAND [WAIT_MS MS] [JOBS N] [JUNIT FILE] [PROGRAM PATH]
#                    [LABELS LABEL...])
# Adds the CTest test NAME: conctest-suite runs every case file (.case, .spec) directly in DIR,
# each against a fresh server started by `sh -c SERVER_COMMAND` ({socket} in it is replaced by the
# server's socket path), and the test passes when every transcript equals its X.expected file.
# WAIT_MS is conctest-suite's -w, JOBS its -j, JUNIT its --junit. PROGRAM is the conctest-suite to
# run: by default the conctest-suite target of this build, else the imported
# conctest::conctest-suite of find_package(conctest), else the one found on the PATH.
# SERVER_COMMAND may use generator expressions, for example "$<TARGET_FILE:myserver> --unix {socket}".
function(add_conctest_suite name dir server_command)
  cmake_parse_arguments(ACS "" "WAIT_MS;JOBS;JUNIT;PROGRAM" "LABELS" ${ARGN})
  string(FIND "${server_command}" "{socket}" placeholder)
  if(placeholder EQUAL -1)
    message(FATAL_ERROR "add_conctest_suite(${name}): the server command must hold {socket}")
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
  if(DEFINED ACS_JOBS)
    list(APPEND args -j ${ACS_JOBS})
  endif()
  if(DEFINED ACS_JUNIT)
    list(APPEND args --junit "${ACS_JUNIT}")
  endif()
  add_test(NAME ${name} COMMAND "${program}" ${args} "${dir}")
  if(ACS_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ACS_LABELS}")
  endif()
endfunction()
