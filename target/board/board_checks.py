# SPDX-License-Identifier: MIT
"""Start-up on the real kernel and the serial port: what those boots must
show."""

from pulses import CHECK_MS, check_pulses
from wiring import POWER_LINE, RESET_LINE

BSC1_OFFSET = 0x804000  # from the peripheral base


def check_cpuinfo(boot, problems):
    """The kernel shows the lines that the board's profile says: start-up
    is judged on the cpuinfo meant."""
    lines = dict(line.split(":", 1) for line in boot.results.get("cpuinfo", "").splitlines() if ":" in line)
    got = {name.strip(): value.strip() for name, value in lines.items()}
    for name, value in boot.profile.cpuinfo.items():
        if got.get(name) != value:
            problems.append(f"cpuinfo gives {name} {got.get(name)!r}, expected {value!r}")


def check_board(boot):
    """Start-up on the real kernel: its cpuinfo gives revision 2, its /dev/mem
    gives the three blocks, and the pin really is driven."""
    r, problems = boot.results, []
    check_cpuinfo(boot, problems)
    bsc1 = boot.profile.base + BSC1_OFFSET
    want = f"main rev=2 pin8={POWER_LINE} pin9={RESET_LINE} bsc0={bsc1:#x}\n"
    out = r.get("stdout", "")
    if r.get("status") != "0" or not out.startswith(want) or "done millis=" not in out or r.get("stderr"):
        problems.append(f"status {r.get('status')}, printed {out!r}, errors {r.get('stderr')!r}")
    check_pulses(r, [(RESET_LINE, CHECK_MS)], problems)
    if boot.peer.received:
        problems.append(f"the serial line carried {bytes(boot.peer.received)!r}")
    return problems


def check_board_strict(boot):
    """Without iomem=relaxed the kernel refuses the mappings: the GPIO failure
    is reported and start-up carries on, the BSC1 failure ends it."""
    r, problems = boot.results, []
    check_cpuinfo(boot, problems)
    want_out = "Failed to map the physical GPIO registers into the virtual memory space.\n"
    want_err = "mmap: Operation not permitted\nbcm2835_init: bsc1 mmap failed: Operation not permitted\n"
    if (r.get("status"), r.get("stdout"), r.get("stderr")) != ("1", want_out, want_err):
        problems.append(f"status {r.get('status')}, printed {r.get('stdout')!r}, errors {r.get('stderr')!r}")
    if r.get("attempts") != "1":
        problems.append(f"{r.get('attempts')} attempts")
    return problems


def check_serial(boot):
    """Every byte value crossed the line once each way, unchanged: the line
    is raw at both ends (no echo, no CR/LF mapping, no flow-control bytes
    taken)."""
    r, problems = boot.results, []
    want = bytes(range(256))
    if r.get("status") != "0" or r.get("stderr"):
        problems.append(f"exit status {r.get('status')}, errors {r.get('stderr')!r}")
    lines = r.get("stdout", "").splitlines()
    if len(lines) != 2 or lines[0] != "sent=256 back=256" or lines[1] != want.hex():
        problems.append(f"printed {r.get('stdout')!r}, expected sent=256 back=256 and the 256 values in hex")
    for what, got in (("received", boot.peer.received), ("sent", boot.peer.sent)):
        if bytes(got) != want:
            problems.append(f"the peer {what} {len(got)} bytes {bytes(got)[:48]!r}..., expected 0x00 to 0xff once each")
    return problems
