# SPDX-License-Identifier: MIT
"""Runs the real-board programs on emulated boards.

QEMU 10's raspi machines (profiles.py: raspi0, raspi2b, raspi3b, raspi3ap,
raspi4b) boot Debian's kernels for them with a small initramfs: busybox, the
tools (with --packages, on the boards of their architecture, the packages'
ones with the libraries they need, and the start-up and serial checks built
against the packages as a user builds a program), our GPIO sampler and the
checks of target/. The board's PL011 (the guest's /dev/ttyAMA0) goes to a peer here
that plays the modem or echoes; the guest's console is on the mini UART and
carries the results back, one "@@" line each. QEMU's own device models sit
on BSC1 and SPI0. One boot per board and scenario, as many at a time as
there are cores (each QEMU keeps one busy):

  board_check         start-up on the real kernel: its cpuinfo, its /dev/mem,
                      a pin driven as an output
  board_check_strict  the same kernel without iomem=relaxed, the I2C driver
                      bound: the mappings are refused and start-up ends as it
                      should
  bus_check           nothing on the buses: the boot's first I2C write ends on
                      its bound, SPI reads 0 at once; attachInterrupt exports
                      the right sysfs line
  i2c-eeprom          pointer writes and reads of 8 and 40 bytes at an EEPROM,
                      a write that lands in its image
  i2c-sensor          read_rs of each register of a TMP105
  i2c-converter       analogRead of channels 0 to 8 from an EEPROM that plays
                      the converter
  i2c-absent          write, read and read_rs where nothing answers: NACK
  spi-flash-id        JEDEC ID of an SPI flash, one transfer a byte
  spi-flash-read      READ through transfernb, continued a byte at a time
  modem_on-PEER, modem_off-PEER  each tool against each peer (silent, ok,
                      second, noise): words, status, the bytes on the line,
                      pulse lengths and the lines' functions
  serial-exchange     Serial.begin(115200) on the PL011, all 256 byte values
                      out in one write and back from an echoing peer, intact
                      both ways

Needs python3, qemu-system-arm 10 (with qemu-system-aarch64),
device-tree-compiler (fdtput), cpio, gzip, and for the first run apt-get:
the kernels and busybox are fetched through an apt configuration of the
cache's own (fetch.py) and unpacked into the cache directory, never
installed.

    python3 target/board --tools BUILD_DIR [--tools-arm64 BUILD_DIR] [--packages DEB_DIR] --cache CACHE_DIR
                         [--board NAME]... [--jobs N] [SCENARIO...]
"""

import argparse
import os
import shutil
import sys
import tempfile

from devicetree import device_tree
from fetch import BUSYBOX, fetch, one
from initramfs import initramfs
from loader import unpacked_kernel
from packaged import packaged
from profiles import PROFILES
from scenarios import scenarios
from scheduler import Scheduler

# Programs that go into the initramfs, by their place in the build tree.
PROGRAMS = {"modem_on": "tools/modem_on", "modem_off": "tools/modem_off",
            "gpio_sampler": "target/gpio_sampler", "board_check": "target/board_check",
            "bus_check": "target/bus_check", "i2c_check": "target/i2c_check",
            "spi_check": "target/spi_check", "serial_check": "target/serial_check"}
# Without these no scenario runs; a missing tool only skips its own.
NEEDED = ("gpio_sampler", "board_check", "bus_check", "i2c_check", "spi_check", "serial_check")


def built(directory):
    tools = {n: os.path.join(directory, p) for n, p in PROGRAMS.items()
             if os.path.exists(os.path.join(directory, p))}
    for needed in NEEDED:
        if needed not in tools:
            sys.exit(f"board: {needed} is not built in {directory}")
    return tools


def qemu_command(profile, roots, tools, packages, work):
    """QEMU's command line for one board, less the clock and what each boot
    adds; builds the board's boot files in work, with the packages' tools
    where packages (a directory of them) is given and the board runs them."""
    os.makedirs(work)
    system = None
    if packages and profile.package:
        system, packaged_programs = packaged(packages, profile.package, work)
        tools = dict(tools, **packaged_programs)
    kernel_root = roots[profile.kernel]
    zimage = one(os.path.join(kernel_root, "boot/vmlinuz-*"))
    kernel = unpacked_kernel(zimage, profile.kernel_text, work) if profile.kernel_text else ["-kernel", zimage]
    dtb = device_tree(kernel_root, profile.dtb, profile.fixes, work)
    initrd = initramfs(roots[BUSYBOX], kernel_root, tools, work, system)
    return ([profile.qemu, "-M", profile.machine] + kernel +
            ["-dtb", dtb, "-initrd", initrd, "-display", "none", "-monitor", "none", "-no-reboot", "-nodefaults"])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tools", required=True, help="build directory of the arm preset")
    ap.add_argument("--tools-arm64", help="build directory of the arm64 preset (boards with a 64-bit userland)")
    ap.add_argument("--packages", help="directory of the packages (scripts/build-debs): their modem_on and modem_off,"
                    " and board_check and serial_check built against them, run in place of the built ones on the"
                    " boards of profiles.py's package architectures")
    ap.add_argument("--cache", required=True, help="where downloads and boot files are kept")
    ap.add_argument("--board", action="append", choices=list(PROFILES),
                    help="a board to run on, again for more (default: every one)")
    ap.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                    help="boots at a time (default: the cores this process may use)")
    ap.add_argument("--keep", action="store_true", help="print every console line")
    ap.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    args = ap.parse_args()

    table = scenarios()
    names = args.names or list(table)
    for n in names:
        if n not in table:
            sys.exit(f"board: no scenario {n}; there are {', '.join(table)}")
    boards = {b: PROFILES[b] for b in args.board or PROFILES}
    builds = {"arm": args.tools, "arm64": args.tools_arm64}
    for name, profile in boards.items():
        if builds[profile.programs] is None:
            sys.exit(f"board: {name} runs the {profile.programs} programs: give their build with --tools-arm64")
    tools = {kind: built(directory) for kind, directory in builds.items()
             if any(p.programs == kind for p in boards.values())}

    os.makedirs(args.cache, exist_ok=True)
    cache = os.path.abspath(args.cache)
    roots = fetch(cache, sorted({p.kernel for p in boards.values()}) + [BUSYBOX])
    work = tempfile.mkdtemp(prefix="board-", dir=cache)
    try:
        qemu = {name: qemu_command(p, roots, tools[p.programs], args.packages, os.path.join(work, name))
                for name, p in boards.items()}
        runs = [(board, name) for board in boards for name in names]
        return Scheduler(table, boards, tools, builds, qemu, work, args.keep).run(runs, args.jobs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
