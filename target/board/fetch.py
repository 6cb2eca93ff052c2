"""The guest's kernel and busybox: Debian's armel packages, downloaded once
with apt-get download and unpacked with dpkg-deb into the cache, never
installed."""

import glob
import os
import shutil
import subprocess
import sys

KERNEL_META = "linux-image-rpi:armel"
BUSYBOX = "busybox-static:armel"


def fetch(cache):
    """Kernel and busybox unpacked under cache/root; downloads once."""
    root = os.path.join(cache, "root")
    stamp = os.path.join(root, ".unpacked")
    if os.path.exists(stamp):
        return root
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    # The meta package only names the kernel of the day: download that one.
    depends = subprocess.run(["apt-cache", "depends", KERNEL_META], check=True,
                             capture_output=True, text=True).stdout
    kernel = [line.split()[-1] for line in depends.splitlines()
              if line.strip().startswith("Depends:") and "linux-image-" in line]
    if not kernel:
        sys.exit(f"board: {KERNEL_META} names no kernel (is armel added and apt-get update run?)")
    subprocess.run(["apt-get", "download", kernel[0], BUSYBOX], check=True, cwd=debs)
    shutil.rmtree(root, ignore_errors=True)
    for deb in sorted(glob.glob(os.path.join(debs, "*.deb"))):
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    open(stamp, "w").close()
    return root


def one(pattern):
    """The last of the files that match: the newest kernel of the unpacked ones."""
    found = sorted(glob.glob(pattern))
    if not found:
        sys.exit(f"board: nothing matches {pattern}")
    return found[-1]
