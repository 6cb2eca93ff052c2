# SPDX-License-Identifier: MIT
"""A board's initramfs: busybox, the programs under test (with, for the
packages' tools, the packages' files and the libraries they need), the
kernel modules the board needs and guest/init.sh, which runs the scenario
named on the kernel's command line."""

import glob
import os
import shutil
import subprocess

from wiring import POWER_LINE, RESET_LINE

INIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "guest", "init.sh")
SPI0_ATTEMPTS = 60  # runs of a program that hit the SPI0 mapping fault
# Drivers that init.sh may load, where the board's kernel has them as modules
# (the Pi Zero / 1 kernel has them built in): the watchdog, through which
# power-off ends QEMU, and the I2C driver, which the strict start-up wants
# bound.
MODULES = ("bcm2835_wdt", "i2c-bcm2835")


def initramfs(busybox_root, kernel_root, tools, work, system=None):
    tree = os.path.join(work, "initramfs")
    shutil.rmtree(tree, ignore_errors=True)
    if system:
        shutil.copytree(system, tree, symlinks=True)
    os.makedirs(os.path.join(tree, "bin"), exist_ok=True)
    os.makedirs(os.path.join(tree, "lib", "modules"), exist_ok=True)
    shutil.copy(os.path.join(busybox_root, "bin/busybox"), os.path.join(tree, "bin/busybox"))
    for name, path in tools.items():
        shutil.copy(path, os.path.join(tree, "bin", name))
    for module in MODULES:
        for path in glob.glob(os.path.join(kernel_root, "lib/modules/*/kernel/drivers/**", module + ".ko"),
                              recursive=True):
            shutil.copy(path, os.path.join(tree, "lib", "modules"))
    with open(INIT) as f:
        init = (f.read().replace("@SPI0_ATTEMPTS@", str(SPI0_ATTEMPTS))
                .replace("@LINES@", f"{RESET_LINE} {POWER_LINE}"))
    with open(os.path.join(tree, "init"), "w") as f:
        f.write(init)
    os.chmod(os.path.join(tree, "init"), 0o755)
    image = os.path.join(work, "initramfs.cpio.gz")
    names = subprocess.run(["find", "."], cwd=tree, check=True, capture_output=True).stdout
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet", "-R", "0:0"], cwd=tree, input=names,
                          check=True, capture_output=True).stdout
    with open(image, "wb") as f:
        f.write(subprocess.run(["gzip", "-9n"], input=cpio, check=True, capture_output=True).stdout)
    return image
