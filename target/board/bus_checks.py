# SPDX-License-Identifier: MIT
"""The buses against QEMU's own device models: the devices of each boot and
what the library must read from them.

The emulated BSC drops FIFO bytes written while no transfer is active: the
boot's first write sends nothing and ends on the library's own bound (the
write after it lands only when it names the same address), and a write of
more than 16 bytes loses its first 16. The checks take that first write as
the bound's check and write no more than 16 bytes. QEMU models no
repeated start, so read_rs is checked on a device with a one-byte register
pointer only. Chip select is not wired to the SPI flash: it stays selected
for the whole boot, so each command has a boot of its own and READ comes
last. The same checks judge the virtual board's runs of the same programs
(virtual_board.py); a boot's board says whose first write to expect."""

from devices import Eeprom, Flash, Sensor, pattern
from wiring import RESET_LINE

# The library's give-up on a controller that moves nothing: one second by the
# clock. Far later is a hang.
I2C_BOUND_MS = (1000, 2000)
# A missing acknowledge, or an SPI byte with nothing attached, ends a transfer
# on the controller's own report: at once, far sooner than the bound. On an
# emulated board that a loaded host runs at a third of a core, "at once"
# took up to 33 ms (raspi2b).
NACK_MS = 200
I2C_NACK, I2C_CLOCK_TIMEOUT = 1, 2
# What i2c_check's throwaway first write gives, by board (a boot's board):
# the emulated BSC sends nothing and the library's bound ends it; the
# virtual board's takes the pre-filled FIFO, as silicon does, and the EEPROM
# acknowledges at once.
FIRST_WRITE = {"emulated": (I2C_CLOCK_TIMEOUT, I2C_BOUND_MS), "virtual": (0, (0, NACK_MS))}
# What read_rs says when its register write is over before the read starts.
# QEMU's BSC1 ends every transfer the moment it starts, so there each read_rs
# loses its repeated start and says so, once; the virtual board's holds it.
RS_DOWNGRADED = ("WirePi::read_rs: the register write ended before the read began; "
                 "the read went out after a stop, not a repeated start\n")
READ_RS_SAYS = {"emulated": RS_DOWNGRADED, "virtual": ""}

EEPROM_SIZE = 4096  # 2-byte addresses, as on a 24C32
# 1-byte addresses reach the first 256 bytes; a drive is whole 512-byte sectors.
CONVERTER_SIZE, CONVERTER_REACH = 512, 256

# The converter's channel command bytes, and for each channel the two bytes
# stored at its command address with the result they scale to.
COMMANDS = [0xDC, 0x9C, 0xCC, 0x8C, 0xAC, 0xEC, 0xBC, 0xFC]
SAMPLES = [((0xAB, 0xCD), 686), ((0xFF, 0xFF), 1023), ((0x80, 0x00), 511), ((0xC3, 0x5A), 780),
           ((0x00, 0x5F), 1), ((0x12, 0x3F), 72), ((0xFF, 0xEF), 1022), ((0x01, 0x00), 3)]
# Where channel 7's two reads leave the converter's pointer.
AFTER_LAST = COMMANDS[7] + 2

# -12.375 °C: exact at 12 bits (0xf3a), -12.5 at 9 bits (0x1e7).
MILLIDEGREES = -12375
SENSOR_READS = {  # the lines of "i2c_check sensor": the bytes by the data sheet
    "temp9": "f380", "config": "00", "tlow": "4b00", "thigh": "5000",  # power-up values
    "config12": "60", "temp12": "f3a0",  # after configuration 0x60
}

# The labels of the SoC's GPIO chip in sysfs; where its numbers start, the
# guest reports (458 on raspi0 and raspi3b, 1994 on raspi2b, 454 on
# raspi4b with 6.1, 512 with 6.12).
SYSFS_CHIP_LABELS = ("pinctrl-bcm2835", "pinctrl-bcm2711")

FLASH_SIZE = 1 << 20
FLASH_ID = "202014"  # m25p80: manufacturer, memory type, capacity
READ_ADDRESS, CHUNK = 0x012345, 16


def converter_image():
    image = bytearray(pattern(CONVERTER_SIZE, "converter"))
    reach = image[:CONVERTER_REACH]
    for command, ((high, low), _) in zip(COMMANDS, SAMPLES):
        reach[command:command + 2] = bytes((high, low))
    # A value found nowhere else, so that any traffic of analogRead(8) shows.
    reach[AFTER_LAST] = min(set(range(256)) - set(reach[:AFTER_LAST] + reach[AFTER_LAST + 1:]))
    return bytes(reach + image[CONVERTER_REACH:])


def i2c_devices():
    return [Eeprom("ee", 0x50, EEPROM_SIZE, 2, pattern(EEPROM_SIZE, "eeprom")),
            Sensor("t48", 0x48, MILLIDEGREES),
            Eeprom("adc", 0x08, CONVERTER_SIZE, 1, converter_image())]


def flash_devices():
    return [Flash("fl", "m25p80", FLASH_SIZE, pattern(FLASH_SIZE, "flash"))]


def parse(out):
    """Lines 'NAME key=value ...' by name."""
    lines = {}
    for line in out.splitlines():
        name, *pairs = line.split()
        lines[name] = dict(p.split("=", 1) for p in pairs if "=" in p)
    return lines


def ran(r, problems, said=""):
    if r.get("status") != "0" or r.get("stderr", "") != said:
        problems.append(f"exit status {r.get('status')}, errors {r.get('stderr')!r}")
    return parse(r.get("stdout", ""))


def expect(problems, lines, name, **want):
    got = lines.get(name)
    if got is None or any(got.get(k) != v for k, v in want.items()):
        problems.append(f"{name}: {got}, expected {want}")


def check_first_write(lines, problems, result, within=I2C_BOUND_MS, name="first"):
    """The boot's first write ends with result within its time: on the
    library's bound, ERR gives I2C_NACK, no flag I2C_CLOCK_TIMEOUT."""
    first = lines.get(name, {})
    if first.get("result") != str(result) or not within[0] <= int(first.get("ms", -1)) <= within[1]:
        problems.append(f"the boot's first write gave {first}, expected result {result} within {within} ms")


def check_bus(boot):
    """With no device on either bus: the boot's first I2C write, to an
    address where nothing answers, ends on the library's bound with ERR set;
    an SPI transfer ends at once with 0 (the emulated controller always
    finishes, so the SPI give-up is the host suite's to check); the sysfs line
    of board pin 9 is the chip's base plus BCM 22."""
    r, problems = boot.results, []
    fields = {}
    for line in r.get("stdout", "").splitlines():
        kind, *pairs = line.split()
        key = " ".join([kind] + [p for p in pairs if "=" not in p])
        fields[key] = dict(p.split("=", 1) for p in pairs if "=" in p)
    if r.get("status") != "0":
        problems.append(f"exit status {r.get('status')}, errors {r.get('stderr')!r}")
    check_first_write(fields, problems, I2C_NACK, name="i2c")
    spi = fields.get("spi", {})
    if spi.get("in") != "0" or not 0 <= int(spi.get("ms", -1)) <= NACK_MS:
        problems.append(f"SPI transfer gave {spi}, expected 0 within {NACK_MS} ms")
    chips = dict(c.split("=", 1) for c in r.get("gpiochips", "").split() if "=" in c)
    bases = [int(chips[label]) for label in SYSFS_CHIP_LABELS if label in chips]
    if len(bases) != 1:
        problems.append(f"the guest's GPIO chips are {chips}, expected one of {SYSFS_CHIP_LABELS}")
        return problems
    want = {"exported": f"gpio{bases[0] + RESET_LINE}", "edge": "rising", "calls": "0"}
    if fields.get("irq") != want:
        problems.append(f"attachInterrupt(9) left {fields.get('irq')}, expected {want}")
    if fields.get("irq after-detach", {}).get("exported") != "-":
        problems.append(f"detachInterrupt(9) left {fields.get('irq after-detach')}")
    return problems


def check_eeprom(boot):
    """Pointer writes and reads of 8 and of 40 bytes give the image's bytes;
    the 12 bytes written land in the image."""
    r, problems = boot.results, []
    lines = ran(r, problems)
    ee = boot.devices["ee"]
    check_first_write(lines, problems, *FIRST_WRITE[boot.board])
    for name, address, n in (("read8", 0x0010, 8), ("read40", 0x0123, 40)):
        expect(problems, lines, name, pointer="0", result="0", data=ee.image[address:address + n].hex())
    written = bytes.fromhex(lines.get("write12", {}).get("data", ""))
    expect(problems, lines, "write12", result="0")
    expect(problems, lines, "readback12", pointer="0", result="0", data=written.hex())
    want = ee.image[:0x1a0] + written + ee.image[0x1a0 + len(written):]
    after = ee.read_back()
    if len(written) != 12 or after != want:
        changed = [i for i in range(min(len(after), len(want))) if after[i] != want[i]]
        problems.append(f"the image after power-off differs at {changed[:8]} (of {len(changed)}), "
                        f"expected only 0x1a0..0x1ab to hold {written.hex()}")
    return problems


def check_sensor(boot):
    """read_rs of each register gives the data sheet's values."""
    r, problems = boot.results, []
    lines = ran(r, problems, READ_RS_SAYS[boot.board])
    check_first_write(lines, problems, *FIRST_WRITE[boot.board])
    for name, data in SENSOR_READS.items():
        expect(problems, lines, name, result="0", data=data)
    expect(problems, lines, "set12", result="0")
    return problems


def check_converter(boot):
    """analogRead scales the two bytes at each channel's command address;
    channel 8 moves nothing on the bus and gives 0."""
    r, problems = boot.results, []
    lines = [line.split() for line in r.get("stdout", "").splitlines()]
    fields = ran(r, problems)
    check_first_write(fields, problems, *FIRST_WRITE[boot.board])
    got = {int(f["ch"]): int(f["value"]) for name, *pairs in lines if name == "adc"
           for f in [dict(p.split("=", 1) for p in pairs)]}
    want = {channel: value for channel, (_, value) in enumerate(SAMPLES)}
    want[8] = 0
    if got != want:
        problems.append(f"analogRead gave {got}, expected {want}")
    image = boot.devices["adc"].image
    expect(problems, fields, "after", next=f"{image[AFTER_LAST]:02x}")
    return problems


def check_absent(boot):
    """Nothing at the address: each transfer ends with I2C_NACK at once."""
    r, problems = boot.results, []
    lines = ran(r, problems)
    check_first_write(lines, problems, *FIRST_WRITE[boot.board])
    for name in ("write", "read", "read_rs"):
        got = lines.get(name, {})
        if got.get("result") != str(I2C_NACK) or not 0 <= int(got.get("ms", -1)) <= NACK_MS:
            problems.append(f"{name}: {got}, expected result {I2C_NACK} within {NACK_MS} ms")
    return problems


def check_flash_id(boot):
    """JEDEC ID, one transfer a byte: the model's manufacturer and device."""
    r, problems = boot.results, []
    lines = ran(r, problems)
    data = lines.get("id", {}).get("data", "")
    if data[2:] != FLASH_ID:
        problems.append(f"JEDEC ID answered {data[2:]!r} after the command, expected {FLASH_ID}")
    return problems


def check_flash_read(boot):
    """READ through transfernb gives the image's bytes from the address; the
    transfers a byte that follow give the next ones."""
    r, problems = boot.results, []
    lines = ran(r, problems)
    image = boot.devices["fl"].image
    want = image[READ_ADDRESS:READ_ADDRESS + CHUNK].hex()
    data = lines.get("read", {}).get("data", "")
    if data[8:] != want:
        problems.append(f"READ through transfernb gave {data[8:]!r} after the command, expected {want}")
    want = image[READ_ADDRESS + CHUNK:READ_ADDRESS + 2 * CHUNK].hex()
    expect(problems, lines, "more", data=want)
    return problems
