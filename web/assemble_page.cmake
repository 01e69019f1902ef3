# Puts the page together: the template with its style, the WebAssembly
# module's script and the page's own script inlined, so that the page is
# one file that asks for nothing.
#   cmake -DTEMPLATE= -DSTYLE= -DSCRIPT= -DMODULE= -DVERSION= -DOUTPUT= -P assemble_page.cmake
cmake_policy(SET CMP0053 NEW)
file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${SCRIPT}" script)
file(READ "${MODULE}" module)
foreach(part style script module)
  string(FIND "${${part}}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${part} holds </script and cannot be inlined")
  endif()
endforeach()
# The template's markers, each replaced once; %%MODULE%% last, since the
# module's text is large and could hold what looks like a marker.
string(REPLACE "%%VERSION%%" "${VERSION}" page "${page}")
string(REPLACE "%%STYLE%%" "${style}" page "${page}")
string(REPLACE "%%SCRIPT%%" "${script}" page "${page}")
string(REPLACE "%%MODULE%%" "${module}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
