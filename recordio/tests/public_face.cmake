# Callers of the record I/O include only its public headers, those at the top
# of recordio/; the headers in recordio/internal/ are the library's own, and
# no public header includes one. Run with -DROOT=<source folder>.
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
set(reaching "")
foreach(source IN LISTS sources)
  if(source MATCHES "^build" OR (source MATCHES "^recordio/" AND NOT source MATCHES "^recordio/[^/]+\\.h$"))
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"recordio/internal/")
  if(lines)
    list(APPEND reaching ${source})
  endif()
endforeach()
if(reaching)
  list(JOIN reaching "\n  " reaching)
  message(FATAL_ERROR "These files include recordio/internal/ headers; use the public ones:\n  ${reaching}")
endif()
