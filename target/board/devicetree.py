"""The Pi Zero's device tree from the kernel package, fitted to QEMU's board."""

import os
import shutil
import subprocess

from fetch import one

DTB_NAME = "bcm2835-rpi-zero.dtb"
PM_NODE = "/soc/watchdog@7e100000"
MINI_UART_NODE = "/soc/serial@7e215040"


def device_tree(root, work):
    dtb = os.path.join(work, DTB_NAME)
    shutil.copy(one(os.path.join(root, "usr/lib/linux-image-*", DTB_NAME)), dtb)
    # The power node reads the ASB block, which QEMU lacks, and the kernel
    # panics: keep only its PM registers.
    reg = subprocess.run(["fdtget", "-tx", dtb, PM_NODE, "reg"], check=True,
                         capture_output=True, text=True).stdout.split()
    subprocess.run(["fdtput", "-tx", dtb, PM_NODE, "reg"] + reg[:2], check=True)
    subprocess.run(["fdtput", "-ts", dtb, PM_NODE, "reg-names", "pm"], check=True)
    # The console goes to the mini UART, so that only the program under test
    # touches ttyAMA0.
    subprocess.run(["fdtput", "-ts", dtb, MINI_UART_NODE, "status", "okay"], check=True)
    return dtb
