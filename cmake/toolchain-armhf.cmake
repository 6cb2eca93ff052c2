# SPDX-License-Identifier: MIT
# Cross build for Raspberry Pi OS's 32-bit userland (armhf: ARMv6 with VFP,
# hard-float calls), which runs on every board from the Pi 1 and Zero on,
# with Debian's armhf compiler (g++-arm-linux-gnueabihf). Debian's armhf
# targets ARMv7, and so are its start files, libgcc.a and libc_nonshared.a:
# the code they add to each program and shared library would fault on an
# ARM1176. Links here use ARMv6 ones of our own instead (armv6-start/,
# assembled into the build tree: -B finds them before the compiler's own),
# and an empty libgcc.a, so that gcc's helpers come from libgcc_s.so.1,
# which the board's system has built for its own processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)

set(HWBRIDGE_ARM_TRIPLE arm-linux-gnueabihf)
set(HWBRIDGE_ARMV6_FLAGS -march=armv6+fp -mfpu=vfp -mfloat-abi=hard -marm)
list(JOIN HWBRIDGE_ARMV6_FLAGS " " flags)
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_ASM_FLAGS_INIT "${flags}")
# -Wno-psabi: GCC notes that it passes some iterators differently since 7.1;
# everything here is built by one compiler, so the note is noise.
set(CMAKE_CXX_FLAGS_INIT "${flags} -Wno-psabi")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)

# Each configure (and each of CMake's trial builds) assembles its own copy:
# a few small files.
set(start ${CMAKE_CURRENT_LIST_DIR}/armv6-start)
set(objects ${CMAKE_BINARY_DIR}/armv6-start)
file(MAKE_DIRECTORY ${objects})
foreach(made IN ITEMS "Scrt1.o;start.S" "crt1.o;start.S" "crtbeginS.o;crtbegin.c" "crtbegin.o;crtbegin.c;-DHWB_PROGRAM"
                      "crti.o;empty.S" "crtn.o;empty.S" "crtendS.o;empty.S" "crtend.o;empty.S")
  list(POP_FRONT made object source)
  execute_process(COMMAND ${CMAKE_C_COMPILER} ${HWBRIDGE_ARMV6_FLAGS} -O2 -fPIC ${made} -c ${start}/${source}
                  -o ${objects}/${object} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "toolchain-armhf: could not build ${object} from ${start}/${source}")
  endif()
endforeach()
file(WRITE ${objects}/libgcc.a "!<arch>\n")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B${objects}")
endforeach()

# -L: the target's loader and libraries for dynamically linked programs run
# here; a full path, because tests start child programs through it too.
find_program(HWBRIDGE_QEMU_ARM qemu-arm)
if(HWBRIDGE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HWBRIDGE_QEMU_ARM} -L /usr/${HWBRIDGE_ARM_TRIPLE})
endif()
