# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNU directories), and the CMake package
# and pkg-config files through which other projects find it.
include(CMakePackageConfigHelpers)

# The Debian revision of the package built from this version.
set(HWBRIDGE_DEB_RELEASE 1)

set(HWBRIDGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hwbridge)
set(HWBRIDGE_LIBRARIES hwbridge hwbridge_sketch)
if(TARGET hwbridge_sim)
  # The board's sysfs stand-in is bin/hwbridge-sysfs, which the board
  # starts: programs of the board link no libfuse3.
  list(APPEND HWBRIDGE_LIBRARIES hwbridge_sim hwsim)
endif()

# Manual pages and the package's change log go in compressed, as Debian
# has them: gzip -9n, without the file's name and time, so that one page
# always makes the same file.
function(hwbridge_install_gzipped source destination)
  cmake_path(GET source FILENAME name)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

install(FILES hwbridge/include/hwbridge.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY hwbridge/include/hwbridge DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# A sketch's <Arduino.h>, <Wire.h> and <SPI.h>, in a folder of their own that
# only sketches have on their include path.
install(FILES hwbridge/sketch/Arduino.h hwbridge/sketch/Wire.h hwbridge/sketch/SPI.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hwbridge/sketch)
hwbridge_install_gzipped(${PROJECT_SOURCE_DIR}/docs/hwbridge.3 ${CMAKE_INSTALL_MANDIR}/man3)
install(TARGETS ${HWBRIDGE_LIBRARIES} EXPORT hwbridgeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT hwbridgeTargets NAMESPACE hwbridge:: DESTINATION ${HWBRIDGE_CMAKE_DIR})

configure_package_config_file(cmake/hwbridgeConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/hwbridgeConfig.cmake
  INSTALL_DESTINATION ${HWBRIDGE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/hwbridgeConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/hwbridgeConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/hwbridgeConfigVersion.cmake
  cmake/hwbridgeProgram.cmake
  cmake/hwbridge_sketch_source.py
  DESTINATION ${HWBRIDGE_CMAKE_DIR})

# The .pc files find the prefix from where they lie, so that a tree copied
# elsewhere (a staging root, a package's contents) still works.
set(HWBRIDGE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH HWBRIDGE_PC_TO_PREFIX /${HWBRIDGE_PC_DIR} /)
string(REGEX REPLACE "/$" "" HWBRIDGE_PC_TO_PREFIX "${HWBRIDGE_PC_TO_PREFIX}")
foreach(pc hwbridge hwbridge-sketch hwbridge-sim)
  if(pc STREQUAL hwbridge-sim AND NOT TARGET hwbridge_sim)
    continue()
  endif()
  configure_file(packaging/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${HWBRIDGE_PC_DIR})
endforeach()

# Programs and their manual pages.
install(TARGETS modem_on modem_off RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page tools/modem_on.1 tools/modem_off.1)
  hwbridge_install_gzipped(${PROJECT_SOURCE_DIR}/${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
if(TARGET hwbridge-sysfs)
  install(TARGETS hwbridge-sysfs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  hwbridge_install_gzipped(${PROJECT_SOURCE_DIR}/sim/hwbridge-sysfs/hwbridge-sysfs.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# modem_on at boot, off until enabled (see docs/installing.md).
# Written at install time: the prefix of `cmake --install --prefix` or of
# the package is the one its ExecStart must name.
install(CODE "
  set(HWBRIDGE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/modem-on.service.in ${CMAKE_CURRENT_BINARY_DIR}/modem-on.service @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/modem-on.service DESTINATION lib/systemd/system)

# The cross build for users' own programs.
install(FILES cmake/toolchain-armv6.cmake cmake/toolchain-aarch64.cmake cmake/toolchain-debian-cross.cmake DESTINATION ${CMAKE_INSTALL_DATADIR}/hwbridge)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licence, in the form Debian reads (/usr/share/doc/hwbridge/copyright),
# and the package's change log for this version.
install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(HWBRIDGE_DEB_VERSION ${PROJECT_VERSION}-${HWBRIDGE_DEB_RELEASE})
configure_file(packaging/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)
hwbridge_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian ${CMAKE_INSTALL_DOCDIR})
# What lintian reports that this package means to be, each with its reason.
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME hwbridge)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
# The examples and the project template, without our build and test files.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN tests EXCLUDE REGEX "/examples/CMakeLists\\.txt$" EXCLUDE)
