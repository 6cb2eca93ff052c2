# SPDX-License-Identifier: MIT
# Cross build for a 64-bit userland on the Pi 3, Pi 3 A+, Zero 2 W and Pi 4
# (Cortex-A53/A72, ARMv8-A) with Debian's arm64 compiler; building needs
# only g++-aarch64-linux-gnu. Programs of cmake/toolchain-armv6.cmake run
# on these boards too, under a 32- or a 64-bit kernel: this one is for a
# 64-bit Raspberry Pi OS and programs that want its registers and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HWBRIDGE_ARM_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)

# -L: the target's loader and libraries for dynamically linked programs run
# here.
find_program(HWBRIDGE_QEMU_AARCH64 qemu-aarch64)
if(HWBRIDGE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HWBRIDGE_QEMU_AARCH64} -L /usr/${HWBRIDGE_ARM_TRIPLE})
endif()
