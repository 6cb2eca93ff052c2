# SPDX-License-Identifier: MIT
"""The zImage's own decompressor takes seconds on the emulated CPU: the
kernel is unpacked here and booted through a small copy loader instead."""

import lzma
import os
import struct

# Where the unpacked kernel waits until the loader below copies it to 0x8000.
IMAGE_STAGING = 0x02000000
# ARMv6 code of that loader (ARMv7 runs it too); it runs from the staging area, outside the range
# that it overwrites, and leaves r0-r2 as QEMU's boot code set them (r2: the
# device tree).
COPY_LOADER = [
    0xE59F4018,  # ldr  r4, src
    0xE59F5018,  # ldr  r5, dst
    0xE59F6018,  # ldr  r6, len
    0xE4947004,  # 1: ldr r7, [r4], #4
    0xE4857004,  #    str r7, [r5], #4
    0xE2566004,  #    subs r6, r6, #4
    0x1AFFFFFB,  #    bne 1b
    0xE59FF000,  # ldr  pc, dst
]
JUMP_TO_STAGING = [0xE51FF004, IMAGE_STAGING]  # ldr pc, [pc, #-4]; .word


def unpacked_kernel(zimage, text, work):
    """Unpacks the zImage's xz payload into a staged image behind the loader,
    which copies it to text, where the kernel expects to run from: its
    TEXT_OFFSET above the start of RAM, 0x8000 unless one of the kernel's
    platforms asks for more. Returns the QEMU options that load the
    kernel."""
    data = open(zimage, "rb").read()
    at = data.find(b"\xfd7zXZ\x00")
    while at >= 0:
        try:
            image = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[at:])
            if len(image) > 1 << 20:
                break
        except lzma.LZMAError:
            pass
        at = data.find(b"\xfd7zXZ\x00", at + 1)
    if at < 0:
        return ["-kernel", zimage]  # slower, but boots as it is
    image += bytes(-len(image) % 4)
    header = 4 * (len(COPY_LOADER) + 4)
    staged = struct.pack(f"<{len(COPY_LOADER) + 4}I", *COPY_LOADER, IMAGE_STAGING + header, text,
                         len(image), 0) + image
    with open(os.path.join(work, "kernel-staged"), "wb") as f:
        f.write(staged)
    with open(os.path.join(work, "kernel-jump"), "wb") as f:
        f.write(struct.pack("<2I", *JUMP_TO_STAGING))
    return ["-kernel", os.path.join(work, "kernel-jump"),
            "-device", f"loader,file={os.path.join(work, 'kernel-staged')},addr={IMAGE_STAGING:#x},force-raw=on"]
