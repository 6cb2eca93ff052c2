# SPDX-License-Identifier: MIT
"""The emulated boards, one row each: QEMU's machine, the Debian kernel it
boots with its device tree and the fixes QEMU needs, which build of the
programs runs there, and what the guest shows the library.

Programs: "arm" is the static ARMv6 build (the arm preset) that a Pi 1 or
Zero runs, and with it every later board under a 32-bit userland: the Pi 2
under its 32-bit kernel, the others under a 64-bit kernel's 32-bit compat
(COMPAT=y in Debian's arm64 config), as a 32-bit Raspberry Pi OS runs on a
Pi 4 or a Zero 2 W. "arm64" is the arm64 preset, for a 64-bit userland. Each
BCM2837 and BCM2711 machine runs one or both: raspi3ap (512 MB, as a Zero 2
W) the 32-bit programs, raspi3b the 64-bit ones, raspi4b both (raspi4b-arm:
the BCM2711's registers lie above 2 GiB, past what a signed 32-bit off_t
holds).

Package: the architecture whose packages' tools (libhwbridge0 and
hwbridge-tools, --packages), and the start-up and serial checks built
against them, run on the board in place of the built ones:
armhf where the 32-bit programs run, arm64 where the 64-bit ones do. Not on
raspi0: the packages' own code is ARMv6, but the runtime around it here
is Debian's armhf libc, built for ARMv7, which an ARM1176 cannot run (a
Pi 1 or Zero has Raspberry Pi OS's ARMv6 one).

Clocks: the BCM2835 kernel for the Pi 1 / Zero times itself by the SoC's
system timer, whose QEMU model can freeze the guest (scenarios.py): those
boots run with a fixed icount. The others use the ARM architected timer and
no icount, but their four emulated cores run on one host thread
(thread=single) with the guest on one of them (nosmp): four threads of
multi-threaded TCG on a two-core host took 10 to 40 s a boot and now and
then never reached init, while one core boots in 2 to 3 s and keeps the
sampler's timing as on raspi0.

Kernel text: where an ARM kernel unpacked here (loader.py) runs from, since
a zImage's own decompressor takes seconds on the emulated CPU; the arm64
kernel is an Image already. Debian's armmp kernel includes the Meson
platform, which puts TEXT_OFFSET at 0x208000."""

from collections import namedtuple

from devicetree import mini_uart_on, no_bluetooth, pi4_absent_blocks, pm_only, polled_mini_uart

# cpuinfo lines by name: None for a line the kernel does not give.
BCM2835_CPUINFO = {"Revision": "0000", "Hardware": "BCM2835"}
ARM64_CPUINFO = {"Revision": None, "Hardware": None}
Profile = namedtuple("Profile", "machine qemu kernel dtb fixes programs base cpuinfo kernel_args system_timer "
                     "kernel_text package", defaults=(" nosmp", False, None, None))
ARM, ARM64 = "qemu-system-arm", "qemu-system-aarch64"
PI3_FIXES = (pm_only, no_bluetooth)
PI4_FIXES = PI3_FIXES + (pi4_absent_blocks, polled_mini_uart)

PROFILES = {
    "raspi0": Profile("raspi0", ARM, "linux-image-rpi:armel", "bcm2835-rpi-zero.dtb", (pm_only, mini_uart_on),
                      "arm", 0x20000000, BCM2835_CPUINFO, kernel_args="", system_timer=True,
                      kernel_text=0x8000),
    "raspi2b": Profile("raspi2b", ARM, "linux-image-armmp:armhf", "bcm2836-rpi-2-b.dtb", (pm_only, mini_uart_on),
                       "arm", 0x3F000000, BCM2835_CPUINFO, kernel_text=0x208000, package="armhf"),
    "raspi3b": Profile("raspi3b", ARM64, "linux-image-arm64:arm64", "broadcom/bcm2837-rpi-3-b.dtb", PI3_FIXES,
                       "arm64", 0x3F000000, ARM64_CPUINFO, package="arm64"),
    "raspi3ap": Profile("raspi3ap", ARM64, "linux-image-arm64:arm64", "broadcom/bcm2837-rpi-3-a-plus.dtb",
                        PI3_FIXES, "arm", 0x3F000000, ARM64_CPUINFO, package="armhf"),
    "raspi4b": Profile("raspi4b", ARM64, "linux-image-arm64:arm64", "broadcom/bcm2711-rpi-4-b.dtb", PI4_FIXES,
                       "arm64", 0xFE000000, ARM64_CPUINFO, package="arm64"),
}
PROFILES["raspi4b-arm"] = PROFILES["raspi4b"]._replace(programs="arm", package="armhf")
