# SPDX-License-Identifier: MIT
# Cross build for the Pi 1 / Zero (ARM1176, ARMv6) with Debian's armel
# compiler: armhf needs ARMv7 and does not run there. Also for programs of
# one's own: `cmake --toolchain <this file>`. Building needs only
# g++-arm-linux-gnueabi; with qemu-arm (qemu-user) test programs run under
# user-mode emulation, so ctest works as on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6)

set(HWBRIDGE_ARM_TRIPLE arm-linux-gnueabi)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -marm")
# -Wno-psabi: GCC notes that it passes some iterators differently since 7.1;
# everything here is built by one compiler, so the note is noise.
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -marm -Wno-psabi")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)

# -L: the target's loader and libraries for dynamically linked test programs.
# A full path, because the tests also start child programs through it.
find_program(HWBRIDGE_QEMU_ARM qemu-arm)
if(HWBRIDGE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HWBRIDGE_QEMU_ARM} -L /usr/${HWBRIDGE_ARM_TRIPLE})
endif()
