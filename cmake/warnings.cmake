function(qb_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
    -Wnon-virtual-dtor -Wimplicit-fallthrough -Wno-missing-field-initializers)
  # The warnings are GCC's; the fuzzing build's clang reports them without failing.
  if(NOT QB_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
