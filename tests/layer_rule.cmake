# The layer rule: a folder includes only itself and the folders below it.
#   cmake -DSOURCE_DIR=<root> -P tests/layer_rule.cmake
# Fails, naming every file and include that breaks it. Tests (*_test.cc)
# and their folder's helpers (*_test_util.h, .cc) may also include
# testing/; testing/, fuzz/, bench/ and tests/ sit on top and may include
# anything.
# Beside it the portable rule: what every host builds (platform's portable
# files, codec/, sevenplus/ and the users' tool but its host files)
# includes no system header beyond the C and C++ libraries, and none of
# the host-only files of platform/ or of the tool, so that the tool's core
# builds for Linux, Windows and a browser.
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

# The host files: POSIX or Win32 code, built only for their host.
set(host_files
    platform/host.h platform/host.cc platform/host_directory.h
    platform/host_directory.cc platform/real_file_system.h
    platform/real_file_system.cc platform/run_lock.h platform/run_lock.cc
    platform/system_log.h platform/system_log.cc platform/local_time_libc.cc
    platform/local_time_win32.cc)
set(host_file_pattern "^tools/kolvex7p/(posix_|windows_|main)")
set(portable_folders platform codec sevenplus tools/kolvex7p)
set(system_header_pattern
    "^[ \t]*#[ \t]*include[ \t]*<(unistd|fcntl|dirent|syslog|poll|pthread|signal|utime|termios|windows|winbase|io|direct|shellapi|emscripten|sys/[^>]*)(\\.h)?>")

function(is_host_file path out)
  if(path IN_LIST host_files OR path MATCHES "${host_file_pattern}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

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
    # The portable rule, for what every host builds.
    is_host_file("${source}" host_file)
    if(folder IN_LIST portable_folders AND NOT host_file
       AND NOT source MATCHES "_test\\.cc$|_test_util\\.(h|cc)$")
      file(STRINGS "${SOURCE_DIR}/${source}" system_includes
           REGEX "${system_header_pattern}")
      foreach(line IN LISTS system_includes)
        string(STRIP "${line}" line)
        string(APPEND violations "  ${source}: ${line} (a host header)\n")
      endforeach()
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*"
               "\\1" included "${line}")
        is_host_file("${included}" included_host_file)
        if(included_host_file)
          string(APPEND violations
                 "  ${source}: #include \"${included}\" (a host file)\n")
        endif()
      endforeach()
    endif()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layer rule "
          "(platform <- codec <- {sevenplus, server} <- {encoder, decoder} "
          "<- driver <- tools):\n${violations}")
endif()
message(STATUS "Layer rule holds in ${checked} files")
