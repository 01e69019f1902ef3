# The layer rule: a folder includes only itself and the folders below it.
#   cmake -DSOURCE_DIR=<root> -P tests/layer_rule.cmake
# Fails, naming every file and include that breaks it. Tests (*_test.cc)
# and their folder's helpers (*_test_util.h, .cc) may also include
# testing/; testing/, fuzz/, bench/ and tests/ sit on top and may include
# anything.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<root> -P layer_rule.cmake")
endif()

# What each folder may include besides itself.
set(below_platform "")
set(below_codec platform)
set(below_sevenplus codec platform)
set(below_server codec platform)
set(below_encoder sevenplus server codec platform)
set(below_decoder sevenplus server codec platform)
set(below_driver encoder decoder sevenplus server codec platform)
set(below_tools driver encoder decoder sevenplus server codec platform)
# The users' tool stands on the 7PLUS layer alone; bbsim and Quendel share
# nothing with Kolvex.
set(below_tools/kolvex7p sevenplus codec platform)
set(below_tools/bbsim "")
# The sysop's command reads QUENDEL.CFG with Quendel's own parser.
set(below_tools/kolvexctl driver encoder decoder sevenplus server codec
                          platform shifter)
set(below_shifter "")

set(ruled_folders platform codec sevenplus server encoder decoder driver
                  tools shifter)

# The folder a path (relative to the root) belongs to: tools/<name> for
# the tools, else its first component.
function(folder_of path out)
  if(path MATCHES "^tools/([^/]+)/")
    set(${out} "tools/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(violations "")
set(checked 0)
foreach(top IN LISTS ruled_folders)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.cc")
  foreach(source IN LISTS sources)
    folder_of("${source}" folder)
    if(DEFINED below_${folder})
      set(allowed ${folder} ${below_${folder}})
    else()
      set(allowed ${folder} ${below_${top}})
    endif()
    if(source MATCHES "_test\\.cc$|_test_util\\.(h|cc)$")
      list(APPEND allowed testing)
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1"
             included "${line}")
      folder_of("${included}" target)
      if(target STREQUAL "" OR NOT target IN_LIST allowed)
        string(APPEND violations "  ${source}: #include \"${included}\"\n")
      endif()
    endforeach()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layer rule "
          "(platform <- codec <- {sevenplus, server} <- {encoder, decoder} "
          "<- driver <- tools):\n${violations}")
endif()
message(STATUS "Layer rule holds in ${checked} files")
