# SPDX-License-Identifier: MIT
"""The packages' files on a board (scripts/build-debs): libhwbridge0 and
hwbridge-tools of the board's architecture unpacked as dpkg would, with the
C and C++ runtime they need from Debian's cross packages of that
architecture (libc6-armhf-cross, ...), where a board's system keeps them;
and programs of target/ that use the library's header alone, built as a
user builds one, by the pkg-config line, against libhwbridge-dev."""

import glob
import os
import shutil
import subprocess
import sys

TRIPLETS = {"armhf": "arm-linux-gnueabihf", "arm64": "aarch64-linux-gnu"}
LOADERS = {"armhf": "ld-linux-armhf.so.3", "arm64": "ld-linux-aarch64.so.1"}
RUNTIME = ("libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1")
ON_THE_BOARD = ("libhwbridge0", "hwbridge-tools")
TOOLS = ("modem_on", "modem_off")
USER_PROGRAMS = ("board_check", "serial_check")
TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def unpack(debs, architecture, packages, tree):
    for package in packages:
        found = glob.glob(os.path.join(debs, f"{package}_*_{architecture}.deb"))
        if len(found) != 1:
            sys.exit(f"board: want one {package} for {architecture} in {debs}, found {len(found)}"
                     f" (scripts/build-debs {architecture})")
        subprocess.run(["dpkg-deb", "-x", found[0], tree], check=True)


def user_program(name, triplet, development, output):
    """target/<name>.cpp by `g++ ... $(pkg-config --cflags --libs hwbridge)`."""
    pkg_config = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(development, "usr/lib", triplet, "pkgconfig"),
                      PKG_CONFIG_PATH="")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "hwbridge"], env=pkg_config, check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run([f"{triplet}-g++", "-std=c++17", "-O2", os.path.join(TARGET, f"{name}.cpp"), "-o", output] + flags,
                   check=True)


def packaged(debs, architecture, work):
    """A tree to lay over the initramfs, and the programs in it by name."""
    tree = os.path.join(work, f"packaged-{architecture}")
    development = os.path.join(work, f"development-{architecture}")
    for directory in (tree, development):
        shutil.rmtree(directory, ignore_errors=True)
    unpack(debs, architecture, ON_THE_BOARD, tree)
    unpack(debs, architecture, ("libhwbridge0", "libhwbridge-dev"), development)
    triplet = TRIPLETS[architecture]
    libraries = os.path.join("/usr", triplet, "lib")
    os.makedirs(os.path.join(tree, "lib", triplet))
    for name in RUNTIME:
        shutil.copy(os.path.join(libraries, name), os.path.join(tree, "lib", triplet, name))
    shutil.copy(os.path.join(libraries, LOADERS[architecture]), os.path.join(tree, "lib"))
    programs = {name: os.path.join(tree, "usr", "bin", name) for name in TOOLS}
    for name in USER_PROGRAMS:
        programs[name] = os.path.join(tree, "usr", "local", "bin", name)
        os.makedirs(os.path.dirname(programs[name]), exist_ok=True)
        user_program(name, triplet, development, programs[name])
    return tree, programs
