# termplace_warnings(<target>): the project's warning set on one target.
function(termplace_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  # GCC's may-be-uninitialized analysis misreads std::variant and std::vector temporaries
  # under the sanitizers' instrumentation (15 false reports in the -O1 sanitizer build); the
  # normal build keeps the warning.
  if(TERMPLACE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(TERMPLACE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
