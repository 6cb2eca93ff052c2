# SPDX-License-Identifier: MIT
"""The scenarios: one boot each, with its peer, its kernel arguments, the
program that the guest runs and the check of what came back."""

from collections import namedtuple

import board_checks
import bus_checks
from modem_checks import MODEM_OUTCOMES, check_modem

# QEMU's BCM2835 system timer takes a compare value that has already passed
# as one 71 minutes away, and the guest then sleeps for good. The guest reads
# the counter and writes the compare a few microseconds apart; on the host's
# clock that gap can grow past the deadline whenever QEMU is held up (more
# than half the boots froze on a loaded machine). With a fixed icount the
# guest's clock moves by instructions while it runs, so the gap cannot grow,
# and by the host's clock while it sleeps. (shift=auto instead made 500 ms
# pulses last up to 1.7 s.) 4 ns an instruction: the guest takes about twice
# its own time on the host's clock.
ICOUNT_SHIFT = 2
# Except for scenarios that poll registers or system calls for seconds (the
# serial time-out, the I2C give-up on the boot's first write): each
# register read or system call leaves QEMU's fast path but moves the clock by
# only a few instructions, so at 4 ns each a second of polling took a minute
# (a serial time-out of 0.5 s took 7.5 s). At 64 ns it takes about as long
# as on the host's clock; those scenarios measure nothing finer than a
# second.
BUSY_SHIFT = 6

Scenario = namedtuple("Scenario", "peer append check program shift devices")
RELAXED = " iomem=relaxed"
# Strict /dev/mem refuses what a driver holds: the GPIO (pinctrl, built in
# everywhere) and, with its driver bound as on a board with I2C enabled,
# BSC1, whose driver is a module on the armmp and arm64 kernels.
STRICT = " hwbdrivers=i2c-bcm2835"


def no_devices():
    return []


def scenarios():
    def busy(check, program, devices=no_devices, peer="silent"):
        return Scenario(peer, RELAXED, check, program, BUSY_SHIFT, devices)

    table = {"board_check": Scenario("silent", RELAXED, board_checks.check_board, "board_check", ICOUNT_SHIFT,
                                     no_devices),
             "board_check_strict": Scenario("silent", STRICT, board_checks.check_board_strict, "board_check",
                                            ICOUNT_SHIFT, no_devices),
             "bus_check": busy(bus_checks.check_bus, "bus_check"),
             "serial-exchange": busy(board_checks.check_serial, "serial_check", peer="echo"),
             "i2c-eeprom": busy(bus_checks.check_eeprom, "i2c_check", bus_checks.i2c_devices),
             "i2c-sensor": busy(bus_checks.check_sensor, "i2c_check", bus_checks.i2c_devices),
             "i2c-converter": busy(bus_checks.check_converter, "i2c_check", bus_checks.i2c_devices),
             "i2c-absent": busy(bus_checks.check_absent, "i2c_check", bus_checks.i2c_devices),
             "spi-flash-id": busy(bus_checks.check_flash_id, "spi_check", bus_checks.flash_devices),
             "spi-flash-read": busy(bus_checks.check_flash_read, "spi_check", bus_checks.flash_devices)}
    for tool, peer_mode in MODEM_OUTCOMES:
        table[f"{tool}-{peer_mode}"] = Scenario(peer_mode, RELAXED,
                                                lambda b, t=tool, p=peer_mode: check_modem(b, t, p), tool,
                                                ICOUNT_SHIFT, no_devices)
    return table
