# SPDX-License-Identifier: MIT
# What the cross builds share (toolchain-armv6.cmake, toolchain-aarch64.cmake
# set HWBRIDGE_ARM_TRIPLE and include this): Debian's cross compiler for
# the triple, and the target's own files only.
set(CMAKE_C_COMPILER ${HWBRIDGE_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HWBRIDGE_ARM_TRIPLE}-g++)
# Debian's multiarch directory, where find_package and find_library look
# under each prefix (<root>/usr/lib/<triple>/cmake/...): the cross compiler's
# own directories do not name it.
set(CMAKE_LIBRARY_ARCHITECTURE ${HWBRIDGE_ARM_TRIPLE})

# Appended, so that a caller's staging root (where a cross-built hwbridge is
# installed) is searched too.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${HWBRIDGE_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config: the target's .pc files only; the host's would hand the cross
# compiler x86-64 headers and libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${HWBRIDGE_ARM_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
