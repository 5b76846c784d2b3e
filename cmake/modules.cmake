# QB_ONLY limits a build to some modules and their test suites (a test suite
# is named after its module), so one module can be worked on while another
# does not build yet. Empty means everything.
set(QB_ONLY "" CACHE STRING "Modules to build (empty: all)")

function(qb_module_selected module out)
  if(NOT QB_ONLY OR module IN_LIST QB_ONLY)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# qb_add_modules(<name>...): adds src/<name> for each module that exists yet.
function(qb_add_modules)
  foreach(module IN LISTS ARGN)
    qb_module_selected(${module} selected)
    if(selected AND EXISTS ${PROJECT_SOURCE_DIR}/src/${module}/CMakeLists.txt)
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
