# velmaro_glob(<var> <folder> [RECURSE] [CONFIGURE_DEPENDS] <pattern>...)
#   The files under <folder> that match the patterns (each relative to the folder), as
#   file(GLOB) or, with RECURSE, file(GLOB_RECURSE) lists them. file(GLOB) reads [, * and ?
#   anywhere in its expression as wildcards, the folder's own too: a project cloned into
#   "velmaro [2]" listed no file at all. Those of the folder are escaped to match only
#   themselves. Included by the build and by the check scripts run with cmake -P.
function(velmaro_glob var folder)
  cmake_parse_arguments(G "RECURSE;CONFIGURE_DEPENDS" "" "" ${ARGN})
  string(REGEX REPLACE "([[*?])" "[\\1]" escaped "${folder}")
  list(TRANSFORM G_UNPARSED_ARGUMENTS PREPEND "${escaped}/" OUTPUT_VARIABLE expressions)
  set(mode GLOB)
  if(G_RECURSE)
    set(mode GLOB_RECURSE)
  endif()
  set(flags)
  if(G_CONFIGURE_DEPENDS)
    set(flags CONFIGURE_DEPENDS)
  endif()
  file(${mode} files ${flags} ${expressions})
  set(${var} ${files} PARENT_SCOPE)
endfunction()
