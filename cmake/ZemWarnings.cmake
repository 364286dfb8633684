# Warnings are on for our own targets and kept clean; ZEM_WERROR (CI) makes any of them fail the
# build, so a warning never reaches the first thing a user sees.
option(ZEM_WERROR "Treat warnings in the project's own code as errors" OFF)
function(zem_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZEM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
