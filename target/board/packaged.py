# SPDX-License-Identifier: MIT
"""The packages' files on a board (scripts/build-debs): libhwbridge0 and
hwbridge-tools of the board's architecture unpacked as dpkg would, with the
C and C++ runtime they need from Debian's cross packages of that
architecture (libc6-armhf-cross, ...), where a board's system keeps them."""

import glob
import os
import shutil
import subprocess
import sys

TRIPLETS = {"armhf": "arm-linux-gnueabihf", "arm64": "aarch64-linux-gnu"}
LOADERS = {"armhf": "ld-linux-armhf.so.3", "arm64": "ld-linux-aarch64.so.1"}
RUNTIME = ("libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1")
PACKAGES = ("libhwbridge0", "hwbridge-tools")
TOOLS = ("modem_on", "modem_off")


def packaged(debs, architecture, work):
    """A tree to lay over the initramfs, and the packaged tools in it by name."""
    tree = os.path.join(work, f"packaged-{architecture}")
    shutil.rmtree(tree, ignore_errors=True)
    for package in PACKAGES:
        found = glob.glob(os.path.join(debs, f"{package}_*_{architecture}.deb"))
        if len(found) != 1:
            sys.exit(f"board: want one {package} for {architecture} in {debs}, found {len(found)}"
                     f" (scripts/build-debs {architecture})")
        subprocess.run(["dpkg-deb", "-x", found[0], tree], check=True)
    triplet = TRIPLETS[architecture]
    libraries = os.path.join("/usr", triplet, "lib")
    os.makedirs(os.path.join(tree, "lib", triplet))
    for name in RUNTIME:
        shutil.copy(os.path.join(libraries, name), os.path.join(tree, "lib", triplet, name))
    shutil.copy(os.path.join(libraries, LOADERS[architecture]), os.path.join(tree, "lib"))
    return tree, {name: os.path.join(tree, "usr", "bin", name) for name in TOOLS}
