# Every target of ours builds with the same strict warnings, as errors.
function(ondravelt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
endfunction()
