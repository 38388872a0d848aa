# Fails when a source file includes a header from a folder it may not use.
#   cmake -DROOT=SOURCE-TREE -P include_rules.cmake
# Each rule names a folder and the folders whose headers its code may
# include; a folder named there counts with its subfolders. A file follows
# the rule of the deepest folder that holds it (viewer/core/ before
# viewer/). Headers are named from the tree's root ("platform/files.h").
# The layout table in README.md says the same in words: change both.
cmake_policy(SET CMP0057 NEW)
set(rules
  "platform: platform"
  "image: image"
  "toolkit: toolkit platform"
  "datafile: datafile platform"
  "viewer/core: viewer/core toolkit image platform"
  "viewer/search: viewer/search viewer/core toolkit image platform"
  "viewer/output: viewer/output viewer/core toolkit image platform"
  "viewer/runner: viewer/runner viewer/core toolkit image platform"
  "viewer/places: viewer/places viewer/core toolkit image platform"
  "viewer/files: viewer/files viewer/core toolkit image platform"
  "viewer/links: viewer/links viewer/core toolkit image platform"
  "viewer: viewer toolkit image platform"
  "launcher: launcher datafile toolkit platform"
  "tools/docimage: tools/docimage image platform"
  "tools/datafile: tools/datafile datafile platform")
# image/ uses the standard library only: of the system's headers, the C++
# library's and these of C.
set(standard_c_headers assert.h ctype.h errno.h limits.h stddef.h stdint.h stdio.h stdlib.h string.h)

set(folders "")
foreach(rule ${rules})
  string(REGEX REPLACE ":.*" "" folder "${rule}")
  list(APPEND folders "${folder}")
endforeach()

# May code of the folder include the header's folder?
function(allowed_by list header_folder result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(entry ${list})
    if(header_folder STREQUAL entry OR header_folder MATCHES "^${entry}/")
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

set(faults "")
foreach(top ${folders})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
  foreach(source ${sources})
    # Only the deepest rule's own loop looks at a file.
    set(owner "")
    foreach(folder ${folders})
      string(LENGTH "${folder}" length)
      string(LENGTH "${owner}" owner_length)
      if(source MATCHES "^${folder}/" AND length GREATER owner_length)
        set(owner "${folder}")
      endif()
    endforeach()
    if(NOT owner STREQUAL top)
      continue()
    endif()
    list(FIND folders "${owner}" index)
    list(GET rules ${index} rule)
    string(REGEX REPLACE "^[^:]*: *" "" allowed "${rule}")
    string(REPLACE " " ";" allowed "${allowed}")
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "/[^/]*$" "" header_folder "${header}")
        allowed_by("${allowed}" "${header_folder}" ok)
        if(header_folder STREQUAL header)
          list(APPEND faults "${source}: \"${header}\" is not named from the tree's root")
        elseif(NOT ok)
          list(APPEND faults "${source}: ${owner}/ may not include ${header}")
        endif()
      elseif(owner STREQUAL "image" AND line MATCHES "<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "[./]" AND NOT header IN_LIST standard_c_headers)
          list(APPEND faults "${source}: image/ may not include <${header}>, which is not the standard library")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  # One line each, as they are (the error message's own layout wraps lines).
  foreach(fault ${faults})
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "${count} includes point the wrong way")
endif()
