"""Runs the real-board programs on an emulated BCM2835 board.

QEMU's raspi0 machine boots Debian's armel kernel for the Pi Zero / 1 with a
small initramfs: busybox, the tools, our GPIO sampler and the checks of
target/. The board's PL011 (the guest's /dev/ttyAMA0) goes to a peer here
that plays the modem or echoes; the guest's console is on the mini UART and
carries the results back, one "@@" line each. One boot per scenario, several
at a time:

  board_check         start-up on the real kernel: its cpuinfo, its /dev/mem,
                      a pin driven as an output
  board_check_strict  the same kernel without iomem=relaxed: the mappings are
                      refused and start-up ends as it should
  bus_check           I2C and SPI transfers on blocks that never finish come
                      back; attachInterrupt exports the right sysfs line
  modem_on-PEER, modem_off-PEER  each tool against each peer (silent, ok,
                      second, noise): words, status, the bytes on the line,
                      pulse lengths and the lines' functions
  serial-exchange     Serial.begin(115200) on the PL011, all 256 byte values
                      out in one write and back from an echoing peer, intact
                      both ways

Needs python3, qemu-system-arm, device-tree-compiler (fdtput), cpio, gzip,
and for the first run apt-get with the armel architecture added (the kernel
and busybox are fetched with apt-get download and unpacked with dpkg-deb into
the cache directory, never installed).

    python3 target/board --tools BUILD_DIR --cache CACHE_DIR [--jobs N] [SCENARIO...]
"""

import argparse
import os
import shutil
import sys
import tempfile

from devicetree import device_tree
from fetch import fetch, one
from initramfs import initramfs
from loader import unpacked_kernel
from scenarios import scenarios
from scheduler import Scheduler

# Programs that go into the initramfs, by their place in the build tree.
PROGRAMS = {"modem_on": "tools/modem_on", "modem_off": "tools/modem_off",
            "gpio_sampler": "target/gpio_sampler", "board_check": "target/board_check",
            "bus_check": "target/bus_check", "i2c_check": "target/i2c_check",
            "spi_check": "target/spi_check", "serial_check": "target/serial_check"}
# Without these no scenario runs; a missing tool only skips its own.
NEEDED = ("gpio_sampler", "board_check", "bus_check", "i2c_check", "spi_check", "serial_check")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tools", required=True, help="build directory of the arm preset")
    ap.add_argument("--cache", required=True, help="where downloads and boot files are kept")
    ap.add_argument("--jobs", type=int, default=2, help="boots at a time (default 2)")
    ap.add_argument("--keep", action="store_true", help="print every console line")
    ap.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    args = ap.parse_args()

    table = scenarios()
    names = args.names or list(table)
    for n in names:
        if n not in table:
            sys.exit(f"board: no scenario {n}; there are {', '.join(table)}")

    os.makedirs(args.cache, exist_ok=True)
    cache = os.path.abspath(args.cache)
    root = fetch(cache)
    tools = {n: os.path.join(args.tools, p) for n, p in PROGRAMS.items()
             if os.path.exists(os.path.join(args.tools, p))}
    for needed in NEEDED:
        if needed not in tools:
            sys.exit(f"board: {needed} is not built in {args.tools}")

    work = tempfile.mkdtemp(prefix="board-", dir=cache)
    try:
        kernel = unpacked_kernel(one(os.path.join(root, "boot/vmlinuz-*")), work)
        dtb = device_tree(root, work)
        initrd = initramfs(root, tools, work)
        qemu_base = ["qemu-system-arm", "-M", "raspi0"] + kernel + ["-dtb", dtb, "-initrd", initrd,
                     "-display", "none", "-monitor", "none",
                     "-no-reboot", "-nodefaults"]
        return Scheduler(table, tools, args.tools, qemu_base, work, args.keep).run(names, args.jobs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
