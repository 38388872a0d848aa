# The include rules themselves: run on a small tree of files that include
# the wrong way (and some that do not), they report each wrong include and
# nothing else.
#   cmake -DRULES=include_rules.cmake -DTREE=FOLDER -P include_rules_check.cmake
set(reported
  "platform/upward.h: platform/ may not include toolkit/window.h"
  "toolkit/upward.cpp: toolkit/ may not include image/document.h"
  "image/beyond.cpp: image/ may not include <sodium.h>, which is not the standard library"
  "image/beyond.cpp: image/ may not include platform/files.h"
  "datafile/upward.cpp: datafile/ may not include launcher/launcher.h"
  "viewer/search/sideways.cpp: viewer/search/ may not include viewer/output/printing.h"
  "tools/datafile/program.cpp: tools/datafile/ may not include launcher/record_file.h"
  "tools/docimage/program.cpp: tools/docimage/ may not include viewer/core/viewer.h"
  "tools/docimage/program.cpp: \"local.h\" is not named from the tree's root")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -P ${RULES} RESULT_VARIABLE status ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "the rules found nothing wrong in ${TREE}")
endif()
string(REGEX MATCHALL "[a-z/_]+\\.(h|cpp): [^\n]*" found "${output}")
foreach(line ${reported})
  list(FIND found "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "not reported: ${line}\nreported:\n${output}")
  endif()
endforeach()
list(LENGTH found found_count)
list(LENGTH reported reported_count)
if(NOT found_count EQUAL reported_count)
  message(FATAL_ERROR "reported more than the wrong includes:\n${output}")
endif()
