function(qb_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow
    -Wnon-virtual-dtor -Wimplicit-fallthrough -Wno-missing-field-initializers)
endfunction()
