# What `cmake --install` puts where (GNU directories), and the CMake package
# and pkg-config files through which other projects find it.
include(CMakePackageConfigHelpers)

set(HWBRIDGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hwbridge)
set(HWBRIDGE_LIBRARIES hwbridge)
set(HWBRIDGE_SIM_FUSE OFF)
set(HWBRIDGE_SIM_PC_LIBS "")
set(HWBRIDGE_SIM_PC_REQUIRES "")
if(TARGET hwbridge_sim)
  list(APPEND HWBRIDGE_LIBRARIES hwbridge_sim hwsim)
  # The board serves its own sysfs stand-in through libfuse3.
  if(TARGET hwsim_sysfs_fs)
    list(APPEND HWBRIDGE_LIBRARIES hwsim_sysfs_fs)
    set(HWBRIDGE_SIM_FUSE ON)
    set(HWBRIDGE_SIM_PC_LIBS " -lhwsim_sysfs_fs")
    set(HWBRIDGE_SIM_PC_REQUIRES "Requires: fuse3")
  endif()
endif()

install(FILES hwbridge/include/hwbridge.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES docs/hwbridge.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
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
  DESTINATION ${HWBRIDGE_CMAKE_DIR})

# The .pc files find the prefix from where they lie, so that a tree copied
# elsewhere (a staging root, a package's contents) still works.
set(HWBRIDGE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH HWBRIDGE_PC_TO_PREFIX /${HWBRIDGE_PC_DIR} /)
string(REGEX REPLACE "/$" "" HWBRIDGE_PC_TO_PREFIX "${HWBRIDGE_PC_TO_PREFIX}")
foreach(pc hwbridge hwbridge-sim)
  if(pc STREQUAL hwbridge-sim AND NOT TARGET hwbridge_sim)
    continue()
  endif()
  configure_file(packaging/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${HWBRIDGE_PC_DIR})
endforeach()

# Programs and their manual pages.
install(TARGETS modem_on modem_off RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tools/modem_on.1 tools/modem_off.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET hwbridge-sysfs)
  install(TARGETS hwbridge-sysfs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES sim/hwbridge-sysfs/hwbridge-sysfs.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
# The examples and the project template, without our build and test files.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN tests EXCLUDE REGEX "/examples/CMakeLists\\.txt$" EXCLUDE)
