# qb_add_modules(<name>...): adds src/<name> for each module that exists yet.
function(qb_add_modules)
  foreach(module IN LISTS ARGN)
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${module}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/src/${module})
    endif()
  endforeach()
endfunction()

# qb_module(<target> SOURCES ... DEPS ...): a static library of our own code
# with the project's warnings; headers are included as "module/file.h".
function(qb_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  qb_strict_warnings(${target})
endfunction()
