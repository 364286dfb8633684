# Warnings are on for our own targets and kept clean.
function(zem_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
