# cmake -DDIST=<ui/dist> -DOUT=<file.c> -DCOMPILER=<glib-compile-resources> -P page_resources.cmake
# Lists every file of DIST in a GResource description (pages/ under
# /com/quillbox/app/pages, bridge.js as /com/quillbox/app/bridge.js), all
# compressed, and compiles it to C. The output is only replaced when it
# changes, so an unchanged page build rebuilds nothing.
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/quillbox/app\">\n")
if(EXISTS ${DIST})
  file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
  list(SORT files)
  foreach(file IN LISTS files)
    string(REPLACE "&" "&amp;" escaped "${file}")
    string(REPLACE "<" "&lt;" escaped "${escaped}")
    string(APPEND xml "    <file compressed=\"true\">${escaped}</file>\n")
  endforeach()
else()
  message(WARNING "${DIST} does not exist: run `npm run build` in ui/ first; the program will have no pages")
endif()
string(APPEND xml "  </gresource>\n</gresources>\n")

get_filename_component(out_dir ${OUT} DIRECTORY)
set(xml_file ${out_dir}/page_resources.gresource.xml)
file(WRITE ${xml_file} "${xml}")
if(NOT EXISTS ${DIST})
  file(MAKE_DIRECTORY ${out_dir}/empty-dist)
  set(DIST ${out_dir}/empty-dist)
endif()
execute_process(
  COMMAND ${COMPILER} --sourcedir=${DIST} --generate-source --manual-register --c-name=qb_pages
          --target=${OUT}.new ${xml_file}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "glib-compile-resources failed")
endif()
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
