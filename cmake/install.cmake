# Install rules and the Debian package: the two programs, the sysop's
# command and the users' 7PLUS tool, their manual pages, the commented
# example configuration and the licence.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake      (a .deb in the current directory)
include(GNUInstallDirs)

set(KOLVEX_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/kolvex")

# The programs of this build; the install and package tests look for each.
set(kolvex_programs)
foreach(program kolvex quendel kolvexctl kolvex-7p)
  if(TARGET ${program})
    list(APPEND kolvex_programs ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Manual pages go in compressed, as Debian keeps them; `man -l` reads both.
find_program(KOLVEX_GZIP gzip)
set(kolvex_man_pages kolvex.8 quendel.8 kolvexctl.8 kolvex.cfg.5 kolvex-7p.1)
set(kolvex_man_outputs)
foreach(page ${kolvex_man_pages})
  get_filename_component(section "${page}" LAST_EXT)
  string(SUBSTRING "${section}" 1 -1 section)
  set(source "${PROJECT_SOURCE_DIR}/man/${page}")
  if(KOLVEX_GZIP)
    set(output "${PROJECT_BINARY_DIR}/man/${page}.gz")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
      COMMAND "${KOLVEX_GZIP}" -9 -n -c "${source}" > "${output}"
      DEPENDS "${source}"
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
    list(APPEND kolvex_man_outputs "${output}")
  else()
    set(output "${source}")
  endif()
  install(FILES "${output}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()
add_custom_target(kolvex_man_pages ALL DEPENDS ${kolvex_man_outputs})

install(FILES
  "${PROJECT_SOURCE_DIR}/examples/kolvex.cfg"
  "${PROJECT_SOURCE_DIR}/examples/QUENDEL.CFG"
  DESTINATION "${KOLVEX_DOC_DIR}/examples")
# The rotation of the log file that KOLVEX_LOG names.
install(FILES "${PROJECT_SOURCE_DIR}/examples/logrotate"
  DESTINATION "${KOLVEX_DOC_DIR}/examples")
# The daily kolvexctl remind: a systemd timer and service, or a cron line.
install(FILES
  "${PROJECT_SOURCE_DIR}/examples/kolvex-remind.service"
  "${PROJECT_SOURCE_DIR}/examples/kolvex-remind.timer"
  "${PROJECT_SOURCE_DIR}/examples/kolvex-remind.cron"
  DESTINATION "${KOLVEX_DOC_DIR}/examples")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
  DESTINATION "${KOLVEX_DOC_DIR}")
# The licence in Debian's machine-readable form, where Debian looks for it.
install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright"
  DESTINATION "${KOLVEX_DOC_DIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/"
  DESTINATION "${KOLVEX_DOC_DIR}"
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# The Debian package holds what the rules above install, below /usr.
set(KOLVEX_MAINTAINER "Kolvex maintainers <kolvex@localhost>"
  CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kolvex")
set(CPACK_PACKAGE_CONTACT "${KOLVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "7PLUS file server for packet-radio mailboxes, with its spool queue shifter")
# The long description follows the summary line; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kolvex runs once for every message that a BBS hands it. It sends requested
files as 7PLUS v2.0 part messages, stores 7PLUS uploads and joins them once
every part is there, answers missing lines with error reports and applies
the correction files that come back. Quendel moves the numbered overflow
spool files that Kolvex writes into the spool file's place after the BBS
has imported it. kolvexctl checks the setup and reports what waits in the
storage directory: run kolvexctl check after installing and after every
change to kolvex.cfg or QUENDEL.CFG. kolvex-7p is the users' tool: it cuts
a file into 7PLUS parts, decodes parts saved from the mail, and writes the
error reports and correction files that mend lines lost on the way.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOLVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the programs link (libc6, libstdc++6,
# libgcc-s1); without it they are listed by hand.
find_program(KOLVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KOLVEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)

# The install test puts everything into a temporary prefix, checks the files
# and renders each manual page; the package test builds the .deb and reads
# its contents and dependencies back.
if(KOLVEX_TESTS)
  add_test(NAME install_test
    COMMAND "${PROJECT_SOURCE_DIR}/tests/install_test.sh" "${PROJECT_BINARY_DIR}"
      ${kolvex_programs})
  add_test(NAME package_test
    COMMAND "${PROJECT_SOURCE_DIR}/tests/package_test.sh" "${PROJECT_BINARY_DIR}"
      ${kolvex_programs})
  # Both leave the build tree's note of the sysop's own install as it was.
  add_test(NAME install_manifest_test
    COMMAND "${PROJECT_SOURCE_DIR}/tests/install_manifest_test.sh"
      "${PROJECT_BINARY_DIR}" ${kolvex_programs})
  # All install from the same build tree, which notes what it installed.
  set_tests_properties(install_test package_test install_manifest_test PROPERTIES
    RESOURCE_LOCK kolvex_build_install
    SKIP_RETURN_CODE 77)
endif()
