#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The memory barriers of an ARM build of the real-board library, read from
its code: the careful register primitives and every bus entry point reach a
barrier, the single-access primitives have none, and an ARMv6 build uses the
CP15 barrier (dmb does not exist there and would stop the program).

    bus_barriers.py OBJDUMP LIBRARY [--armv6]
"""
import re
import subprocess
import sys

BARRIER = re.compile(r"\t(mcr\t15, 0, \w+, cr7, cr10, \{5\}|dmb\b)")
DMB = re.compile(r"\tdmb\b")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
OBJECT = re.compile(r"^(.+\.o):\s+file format")
BRANCH = re.compile(r"\tb(l|lx)?(eq|ne|cs|cc|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?\t[0-9a-f]+ <(.+?)(\+0x[0-9a-f]+)?>$")
# A call left to the linker: its target is the relocation's symbol, not the
# one objdump names beside the branch (whatever lies at offset 0).
RELOCATION = re.compile(r"^\s+[0-9a-f]+: R_ARM_(CALL|JUMP24|PC24)\t(.+)$")

CAREFUL = ["bcm2835_peri_read(", "bcm2835_peri_write(", "bcm2835_peri_set_bits(", "bcm2835_gpio_fsel("]
BARE = ["bcm2835_peri_read_nb(", "bcm2835_peri_write_nb("]
ENTRY_POINTS = [
    "WirePi::begin()", "WirePi::beginTransmission(", "WirePi::requestFrom(", "WirePi::write(char const*",
    "WirePi::read(char*)", "WirePi::read_rs(", "SPIPi::begin()", "SPIPi::transfer(", "SPIPi::transfernb(",
    "analogRead(",
]


def functions(objdump, library):
    """(object, name) -> {"barrier": bool, "dmb": bool, "calls": set of names}"""
    text = subprocess.run([objdump, "-d", "-r", "-C", library], check=True, capture_output=True, text=True).stdout
    found, obj, current, branch = {}, None, None, None
    for line in text.splitlines():
        if m := OBJECT.match(line):
            obj = m.group(1)
        elif m := FUNCTION.match(line):
            current = found.setdefault((obj, m.group(1)), {"barrier": False, "dmb": False, "calls": set()})
        elif current is not None and (m := RELOCATION.match(line)):
            if branch is not None:
                current["calls"].discard(branch)
            current["calls"].add(m.group(2))
            branch = None
        elif current is not None:
            current["barrier"] |= bool(BARRIER.search(line))
            current["dmb"] |= bool(DMB.search(line))
            branch = None
            if (m := BRANCH.search(line)) and m.group(3) not in current["calls"]:
                branch = m.group(3)
                current["calls"].add(branch)
    return found


def reaches_barrier(found, key, seen=None):
    seen = set() if seen is None else seen
    if key in seen:
        return False
    seen.add(key)
    if found[key]["barrier"]:
        return True
    obj = key[0]
    for name in found[key]["calls"]:
        # A call resolves in its own object first (local and inline copies).
        targets = [k for k in found if k == (obj, name)] or [k for k in found if k[1] == name]
        if any(reaches_barrier(found, t, seen) for t in targets):
            return True
    return False


def named(found, prefix):
    """The functions of that name, not the lambdas inside them."""
    return [k for k in found if k[1].startswith(prefix) and "{lambda" not in k[1]]


def main():
    objdump, library = sys.argv[1], sys.argv[2]
    armv6 = "--armv6" in sys.argv[3:]
    found = functions(objdump, library)
    faults = []
    for prefix in CAREFUL + ENTRY_POINTS:
        keys = named(found, prefix)
        if not keys:
            faults.append(f"{prefix}...: not in the library")
        elif not all(reaches_barrier(found, k) for k in keys):
            faults.append(f"{prefix}...: reaches no memory barrier")
    for prefix in BARE:
        if any(reaches_barrier(found, k) for k in named(found, prefix)):
            faults.append(f"{prefix}...: a single access, yet it reaches a memory barrier")
    if armv6:
        faults += [f"{k[1]}: dmb, which ARMv6 does not have" for k in found if found[k]["dmb"]]
    for fault in faults:
        print(fault)
    print(f"{len(found)} functions read, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
