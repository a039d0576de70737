# termplace_warnings(<target>): the project's warning set on one target.
function(termplace_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TERMPLACE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
