# SPDX-License-Identifier: MIT
# `cpack -G DEB` in a cross build (the arm preset): one package for the
# board with the tools, their manual pages, the header, the real-board
# library, the pkg-config and CMake files and the modem-on unit.
set(CPACK_PACKAGE_NAME hwbridge)
set(CPACK_PACKAGE_VENDOR hwbridge)
set(HWBRIDGE_PACKAGE_MAINTAINER "hwbridge developers <maintainers@hwbridge.invalid>" CACHE STRING
  "Maintainer field of the package")
set(CPACK_PACKAGE_CONTACT ${HWBRIDGE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GSM modem power tools and a hardware library for the Raspberry Pi")
set(CPACK_PACKAGE_DESCRIPTION
  "modem_on and modem_off bring a GSM modem on the UART into a wanted power state.
hwbridge is the C++ library they are built on: microcontroller-style access to
the pins, UART, I2C (BSC1) and SPI0 of the BCM2835, BCM2836, BCM2837 and
BCM2711 (Pi 1, Zero, Pi 2, Pi 3, Zero 2 W, Pi 4) through /dev/mem, with
pin-change callbacks through sysfs GPIO, under the names Arduino programs use.
Includes the static library, its header, the sketch runner (a main that calls
a program's setup() and loop()), the pkg-config and CMake package files, and a
systemd unit (not enabled) that runs modem_on at boot.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HWBRIDGE_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION embedded)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL armv6)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armel)
endif()
# The tools are static (arm preset), so they need no library at run time; a
# user's program built against the library needs a C++ compiler and the
# kernel interfaces, which are no packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++, pkg-config, cmake")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
