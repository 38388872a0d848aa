# Fails when the files below FOLDER come to more than LIMIT bytes.
#   cmake -DFOLDER=dir -DLIMIT=bytes -P folder_size.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false "${FOLDER}/*")
set(total 0)
foreach(file IN LISTS files)
  file(SIZE "${file}" size)
  math(EXPR total "${total} + ${size}")
endforeach()
math(EXPR kib "${total} / 1024")
math(EXPR limit_kib "${LIMIT} / 1024")
if(total GREATER LIMIT)
  message(FATAL_ERROR "${FOLDER} holds ${kib} KB, more than ${limit_kib} KB")
endif()
message(STATUS "${FOLDER} holds ${kib} KB of at most ${limit_kib} KB")
