# SPDX-License-Identifier: MIT
"""The boards' device trees from the kernel packages, fitted to QEMU 10's
raspi machines. Each fix is one step of a board's list in profiles.py."""

import os
import shutil
import subprocess

from fetch import one

PM_NODE = "/soc/watchdog@7e100000"
PL011_NODE = "/soc/serial@7e201000"
MINI_UART_NODE = "/soc/serial@7e215040"
# BCM2711 blocks on the HDMI side that QEMU lacks: each read of them is an
# external abort at boot.
PI4_ABSENT = ("/soc/interrupt-controller@7ef00100", "/soc/hdmi@7ef00700", "/soc/hdmi@7ef05700",
              "/soc/i2c@7ef04500", "/soc/i2c@7ef09500", "/soc/clock@7ef00000")


def fdt(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()


def pm_only(dtb):
    """The watchdog (the power node) also names the ASB blocks, which QEMU
    lacks, and the kernel panics or aborts reading them: keep only its PM
    registers, which power-off needs."""
    reg = fdt("fdtget", "-tx", dtb, PM_NODE, "reg")
    fdt("fdtput", "-tx", dtb, PM_NODE, "reg", *reg[:2])
    fdt("fdtput", "-ts", dtb, PM_NODE, "reg-names", "pm")


def mini_uart_on(dtb):
    """The console goes to the mini UART, so that only the program under
    test touches ttyAMA0."""
    fdt("fdtput", "-ts", dtb, MINI_UART_NODE, "status", "okay")


def no_bluetooth(dtb):
    """The PL011 carries the Bluetooth chip on these boards: with its child
    node, the kernel gives the port to Bluetooth and makes no ttyAMA0."""
    fdt("fdtput", "-r", dtb, f"{PL011_NODE}/bluetooth")


def pi4_absent_blocks(dtb):
    for node in PI4_ABSENT:
        fdt("fdtput", "-ts", dtb, node, "status", "disabled")


def polled_mini_uart(dtb):
    """On raspi4b the mini UART's interrupt storms on QEMU's GIC: make it a
    polled 16550 (the console, stdout-path serial1 already)."""
    fdt("fdtput", "-ts", dtb, MINI_UART_NODE, "compatible", "ns16550a")
    fdt("fdtput", "-d", dtb, MINI_UART_NODE, "interrupts")
    fdt("fdtput", "-d", dtb, MINI_UART_NODE, "clocks")
    for name, value in (("reg-shift", "2"), ("reg-io-width", "4"), ("clock-frequency", "500000000")):
        fdt("fdtput", "-tu", dtb, MINI_UART_NODE, name, value)


def device_tree(root, name, fixes, work):
    """The kernel package's tree name (under usr/lib/linux-image-*), copied
    into work with the board's fixes applied."""
    dtb = os.path.join(work, os.path.basename(name))
    shutil.copy(one(os.path.join(root, "usr/lib/linux-image-*", name)), dtb)
    for fix in fixes:
        fix(dtb)
    return dtb
