# Runs a test program with a temporary folder of its own and fails when the
# program leaves anything in it.
string(RANDOM LENGTH 12 tag)
set(folder "${BUILD}/leftover-check-${tag}")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${folder}" ${PROGRAM}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
file(REMOVE_RECURSE "${folder}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed:\n${output}")
endif()
if(left)
  list(JOIN left "\n" shown)
  message(FATAL_ERROR "${PROGRAM} left behind in its temporary folder:\n${shown}")
endif()
