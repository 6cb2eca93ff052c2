"""Runs the real-board programs on an emulated BCM2835 board.

QEMU 10's raspi0 machine boots Debian's armel kernel for the Pi Zero / 1 with
a small initramfs: busybox, the tools, our GPIO sampler and the checks of
target/. The board's PL011 (the guest's /dev/ttyAMA0) goes to a peer here
that plays the modem or echoes; the guest's console is on the mini UART and
carries the results back, one "@@" line each. QEMU's own device models sit
on BSC1 and SPI0. One boot per scenario, several at a time:

  board_check         start-up on the real kernel: its cpuinfo, its /dev/mem,
                      a pin driven as an output
  board_check_strict  the same kernel without iomem=relaxed: the mappings are
                      refused and start-up ends as it should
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

Needs python3, qemu-system-arm 10, device-tree-compiler (fdtput), cpio,
gzip, and for the first run apt-get with the armel architecture added (the
kernel and busybox are fetched with apt-get download and unpacked with
dpkg-deb into the cache directory, never installed).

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
