# SPDX-License-Identifier: MIT
"""The guests' kernels and busybox: Debian's packages for the boards'
architectures, downloaded with apt-get download through an apt
configuration of our own in the cache (the machine's mirror, its package
lists and dpkg's architectures stay as they are) and unpacked with dpkg-deb,
never installed. Each package is fetched once and kept."""

import fnmatch
import glob
import os
import pwd
import shutil
import subprocess
import sys
import tarfile

BUSYBOX = "busybox-static:armel"  # static ARMv6: /init on every board, 64-bit kernels through their compat
ARCHITECTURES = ("armel", "armhf", "arm64")
# What the boots use of the packages: kernel, device trees, modules to load.
KEPT = ("./boot/vmlinuz-*", "./usr/lib/linux-image-*/*.dtb", "./usr/lib/linux-image-*/broadcom/*.dtb",
        "./lib/modules/*/kernel/drivers/watchdog/*", "./lib/modules/*/kernel/drivers/i2c/busses/i2c-bcm2835.ko",
        "./bin/busybox")
MIRROR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "debian-mirror")


class Apt:
    """apt-get and apt-cache on a private configuration under cache/apt,
    whose only source is the machine's own bookworm mirror, for the ARM
    architectures."""

    def __init__(self, cache):
        self.dir = os.path.join(cache, "apt")
        self.config = os.path.join(self.dir, "apt.conf")
        self.updated = False

    def configure(self):
        uri, *keyring = subprocess.run([MIRROR], check=True, capture_output=True, text=True).stdout.split()
        for sub in ("lists/partial", "archives/partial", "sources.list.d", "preferences.d"):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        options = f"arch={','.join(ARCHITECTURES)}" + "".join(f" signed-by={k}" for k in keyring)
        with open(os.path.join(self.dir, "sources.list"), "w") as f:
            f.write(f"deb [{options}] {uri} bookworm main\n")
        open(os.path.join(self.dir, "status"), "a").close()
        settings = {"Dir::State": self.dir, "Dir::State::Lists": os.path.join(self.dir, "lists"),
                    "Dir::State::status": os.path.join(self.dir, "status"), "Dir::Cache": self.dir,
                    "Dir::Etc::SourceList": os.path.join(self.dir, "sources.list"),
                    "Dir::Etc::SourceParts": os.path.join(self.dir, "sources.list.d"),
                    "Dir::Etc::Preferences": os.path.join(self.dir, "preferences"),
                    "Dir::Etc::PreferencesParts": os.path.join(self.dir, "preferences.d"),
                    # Downloads go into the cache as whoever runs this, root too.
                    "APT::Sandbox::User": pwd.getpwuid(os.getuid()).pw_name,
                    "Acquire::Languages": "none"}
        with open(self.config, "w") as f:
            f.writelines(f'{k} "{v}";\n' for k, v in settings.items())
            f.write("APT::Architectures {%s};\n" % " ".join(f'"{a}";' for a in ARCHITECTURES))

    def run(self, *command, cwd=None):
        if not self.updated:
            self.configure()
            self.apt("apt-get", "-qq", "update")
            self.updated = True
        return self.apt(*command, cwd=cwd)

    def apt(self, *command, cwd=None):
        return subprocess.run(command, check=True, capture_output=True, text=True, cwd=cwd,
                              env=dict(os.environ, APT_CONFIG=self.config)).stdout


def kernel_of(apt, meta):
    """The kernel package that a meta package such as linux-image-arm64
    names today."""
    depends = apt.run("apt-cache", "depends", meta)
    kernel = [line.split()[-1] for line in depends.splitlines()
              if line.strip().startswith("Depends:") and "linux-image-" in line]
    if not kernel:
        sys.exit(f"board: {meta} names no kernel")
    return kernel[0]


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def unpack(deb, root):
    """The files of a package that the boots use (KEPT), unpacked under root."""
    tree = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    with tarfile.open(fileobj=tree.stdout, mode="r|") as tar:
        for member in tar:
            if member.isfile() and ".." not in member.name and any(fnmatch.fnmatch(member.name, k) for k in KEPT):
                tar.extract(member, root)
    if tree.wait() != 0:
        sys.exit(f"board: dpkg-deb could not read {deb}")


def fetch(cache, packages):
    """Each package (a kernel meta package or busybox, with its architecture)
    unpacked under cache/root/NAME; downloads only what is not there yet.
    Returns the unpacked trees by package."""
    apt = Apt(cache)
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    roots = {}
    for package in packages:
        root = os.path.join(cache, "root", package.replace(":", "_"))
        stamp = os.path.join(root, ".unpacked")  # what was kept: a change of KEPT unpacks again
        if read(stamp) != "\n".join(KEPT):
            name = kernel_of(apt, package) if package.startswith("linux-image-") else package
            shutil.rmtree(root, ignore_errors=True)
            before = set(os.listdir(debs))
            apt.run("apt-get", "-qq", "download", name, cwd=debs)
            for deb in sorted(set(os.listdir(debs)) - before):
                unpack(os.path.join(debs, deb), root)
                os.remove(os.path.join(debs, deb))
            with open(stamp, "w") as f:
                f.write("\n".join(KEPT))
        roots[package] = root
    return roots


def one(pattern):
    """The last of the files that match: the newest kernel of the unpacked ones."""
    found = sorted(glob.glob(pattern))
    if not found:
        sys.exit(f"board: nothing matches {pattern}")
    return found[-1]
