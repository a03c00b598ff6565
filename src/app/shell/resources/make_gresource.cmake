# Writes the GResource description of the built front end (every file of ui/dist, under
# /com/fennimar/app/ui/) and the application icon (/com/fennimar/app/icons/), then compiles it
# into C source. Run at build time: the front end's file names carry content hashes, so the
# list is read afresh each time.
#   cmake -DUI_DIST=... -DICON=... -DXML=... -DOUTPUT=... -P make_gresource.cmake
if(NOT EXISTS "${UI_DIST}/index.html")
  message(FATAL_ERROR "The front end is not built (${UI_DIST}/index.html is missing): run scripts/build-ui")
endif()
file(GLOB_RECURSE files RELATIVE "${UI_DIST}" "${UI_DIST}/*")
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n")
string(APPEND xml "  <gresource prefix=\"/com/fennimar/app/ui\">\n")
foreach(f ${files})
  string(APPEND xml "    <file alias=\"${f}\">${UI_DIST}/${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n")
string(APPEND xml "  <gresource prefix=\"/com/fennimar/app/icons\">\n")
string(APPEND xml "    <file alias=\"com.fennimar.app.svg\">${ICON}</file>\n")
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${XML}" "${xml}")
execute_process(
  COMMAND glib-compile-resources --target=${OUTPUT} --generate-source --c-name fennimar "${XML}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed")
endif()
