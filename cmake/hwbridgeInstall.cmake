# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNU directories), and the CMake package
# and pkg-config files through which other projects find it. Each file
# belongs to one component, as the packages split them (scripts/build-debs):
#   runtime  the shared real-board library (libhwbridge.so.N)
#   dev      what building against it takes: header, link, static libraries,
#            pkg-config and CMake files, toolchain files, manual, examples
#   tools    modem_on, modem_off, their manual pages, the modem-on unit
#   sim      the virtual board for PCs: its libraries, files and programs
include(CMakePackageConfigHelpers)

set(HWBRIDGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hwbridge)

# Manual pages go in compressed, as Debian has them: gzip -9n, without the
# file's name and time, so that one page always makes the same file.
function(hwbridge_install_gzipped source destination component)
  cmake_path(GET source FILENAME name)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

# The library: the shared object's versioned names for the runtime, its
# unversioned link and the static libraries for building.
install(TARGETS hwbridge hwbridge_sketch EXPORT hwbridgeTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT hwbridgeTargets NAMESPACE hwbridge:: DESTINATION ${HWBRIDGE_CMAKE_DIR} COMPONENT dev)
install(FILES hwbridge/include/hwbridge.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# What a sketch sees of Arduino's core beyond the hardware (String, Print's
# number texts, the math and character helpers).
install(DIRECTORY hwbridge/include/hwbridge/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hwbridge COMPONENT dev)
hwbridge_install_gzipped(${PROJECT_SOURCE_DIR}/docs/hwbridge.3 ${CMAKE_INSTALL_MANDIR}/man3 dev)
# A sketch's <Arduino.h>, <Wire.h> and <SPI.h>, in a folder of their own that
# only sketches have on their include path.
install(FILES hwbridge/sketch/Arduino.h hwbridge/sketch/Wire.h hwbridge/sketch/SPI.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hwbridge/sketch COMPONENT dev)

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
  DESTINATION ${HWBRIDGE_CMAKE_DIR} COMPONENT dev)

# The .pc files find the prefix from where they lie, so that a tree copied
# elsewhere (a staging root, a package's contents) still works.
set(HWBRIDGE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH HWBRIDGE_PC_TO_PREFIX /${HWBRIDGE_PC_DIR} /)
string(REGEX REPLACE "/$" "" HWBRIDGE_PC_TO_PREFIX "${HWBRIDGE_PC_TO_PREFIX}")
function(hwbridge_install_pc name component)
  configure_file(packaging/${name}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${HWBRIDGE_PC_DIR} COMPONENT ${component})
endfunction()
hwbridge_install_pc(hwbridge dev)
hwbridge_install_pc(hwbridge-sketch dev)

# The cross builds of users' own programs, with the ARMv6 start files that
# the armhf one assembles.
install(FILES cmake/toolchain-armv6.cmake cmake/toolchain-armhf.cmake cmake/toolchain-aarch64.cmake
  cmake/toolchain-debian-cross.cmake DESTINATION ${CMAKE_INSTALL_DATADIR}/hwbridge COMPONENT dev)
install(DIRECTORY cmake/armv6-start DESTINATION ${CMAKE_INSTALL_DATADIR}/hwbridge COMPONENT dev)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev FILES_MATCHING PATTERN "*.md")
# The examples and the project template, without our build and test files.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev
  PATTERN tests EXCLUDE REGEX "/examples/CMakeLists\\.txt$" EXCLUDE)

# Programs, their manual pages and the unit that runs modem_on at boot (off
# until enabled, see docs/installing.md). The unit is written at install
# time: the prefix of `cmake --install --prefix` or of the package is the
# one its ExecStart must name.
install(TARGETS modem_on modem_off RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
foreach(page tools/modem_on.1 tools/modem_off.1)
  hwbridge_install_gzipped(${PROJECT_SOURCE_DIR}/${page} ${CMAKE_INSTALL_MANDIR}/man1 tools)
endforeach()
install(CODE "
  set(HWBRIDGE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/modem-on.service.in ${CMAKE_CURRENT_BINARY_DIR}/modem-on.service @ONLY)"
  COMPONENT tools)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/modem-on.service DESTINATION lib/systemd/system COMPONENT tools)

# The virtual board, in an export set of its own, which hwbridgeConfig.cmake
# reads where it is installed. The board's sysfs stand-in is
# bin/hwbridge-sysfs, which the board starts: programs of the board link no
# libfuse3.
if(TARGET hwbridge_sim)
  install(TARGETS hwbridge_sim hwsim EXPORT hwbridgeSimTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sim)
  install(EXPORT hwbridgeSimTargets NAMESPACE hwbridge:: DESTINATION ${HWBRIDGE_CMAKE_DIR} COMPONENT sim)
  hwbridge_install_pc(hwbridge-sim sim)
  foreach(program hwbridge-sysfs:sim/hwbridge-sysfs hwbridge-timing:tools/timing)
    string(REPLACE ":" ";" program ${program})
    list(POP_FRONT program name folder)
    if(TARGET ${name})
      install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
      hwbridge_install_gzipped(${PROJECT_SOURCE_DIR}/${folder}/${name}.1 ${CMAKE_INSTALL_MANDIR}/man1 sim)
    endif()
  endforeach()
endif()
