"""Start-up on the real kernel, the serial port, the buses and the sysfs
line: what each of those boots must show."""

from pulses import CHECK_MS, check_pulses
from wiring import POWER_LINE, RESET_LINE

# A transfer on a block that never answers has to give up: I2C after a
# second without progress by the clock; SPI after 100000 pauses of at least
# 10 us each, to which every clock reading adds a system call (slow under
# emulation: 1.7 to 7 s here, by the clock in use). A hang, or a give-up far
# later, is a fault.
I2C_BOUND_MS = (1000, 2000)
SPI_BOUND_MS = (1000, 15000)
# The first sysfs GPIO number of the emulated board's pinctrl-bcm2835 chip.
SYSFS_CHIP_BASE = 458


def check_cpuinfo(r, problems):
    cpuinfo = r.get("cpuinfo", "")
    for want in ("Revision\t: 0000", "Hardware\t: BCM2835"):
        if want not in cpuinfo:
            problems.append(f"cpuinfo lacks {want!r}")


def check_board(boot):
    """Start-up on the real kernel: its cpuinfo gives revision 2, its /dev/mem
    gives the three blocks, and the pin really is driven."""
    r, problems = boot.results, []
    check_cpuinfo(r, problems)
    want = f"main rev=2 pin8={POWER_LINE} pin9={RESET_LINE} bsc0=0x20804000\n"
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
    check_cpuinfo(r, problems)
    want_out = "Failed to map the physical GPIO registers into the virtual memory space.\n"
    want_err = "mmap: Operation not permitted\nbcm2835_init: bsc1 mmap failed: Operation not permitted\n"
    if (r.get("status"), r.get("stdout"), r.get("stderr")) != ("1", want_out, want_err):
        problems.append(f"status {r.get('status')}, printed {r.get('stdout')!r}, errors {r.get('stderr')!r}")
    if r.get("attempts") != "1":
        problems.append(f"{r.get('attempts')} attempts")
    return problems


def check_bus(boot):
    """Transfers on blocks that never finish come back on their bounds; the
    sysfs line of board pin 9 is the chip's base plus BCM 22."""
    r, problems = boot.results, []
    fields = {}
    for line in r.get("stdout", "").splitlines():
        kind, *pairs = line.split()
        key = " ".join([kind] + [p for p in pairs if "=" not in p])
        fields[key] = dict(p.split("=", 1) for p in pairs if "=" in p)
    if r.get("status") != "0":
        problems.append(f"exit status {r.get('status')}, errors {r.get('stderr')!r}")
    i2c, spi = fields.get("i2c", {}), fields.get("spi", {})
    if i2c.get("result") != "2" or not I2C_BOUND_MS[0] <= int(i2c.get("ms", -1)) <= I2C_BOUND_MS[1]:
        problems.append(f"I2C write gave {i2c}, expected result 2 (clock time-out) within {I2C_BOUND_MS} ms")
    if spi.get("in") != "0" or not SPI_BOUND_MS[0] <= int(spi.get("ms", -1)) <= SPI_BOUND_MS[1]:
        problems.append(f"SPI transfer gave {spi}, expected 0 within {SPI_BOUND_MS} ms")
    want = {"exported": f"gpio{SYSFS_CHIP_BASE + RESET_LINE}", "edge": "rising", "calls": "0"}
    if fields.get("irq") != want:
        problems.append(f"attachInterrupt(9) left {fields.get('irq')}, expected {want}")
    if fields.get("irq after-detach", {}).get("exported") != "-":
        problems.append(f"detachInterrupt(9) left {fields.get('irq after-detach')}")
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
