# SPDX-License-Identifier: MIT
"""Runs the bus checks of the emulated board on the virtual board: the same
i2c_check and spi_check, built against the virtual board, with its models of
the parts that QEMU puts on the buses, the same images, and the same code of
bus_checks judging what they print.

Each of QEMU's device models becomes the virtual board's part in the
HWBRIDGE_SIM_I2C or HWBRIDGE_SIM_SPI list. The EEPROM with 1-byte addresses
that plays the converter becomes the 256-byte register file: what its 1-byte
addresses reach. The flash keeps its chip select held, as QEMU wires it.

    python3 target/board/virtual_board.py --i2c-check PATH --spi-check PATH [--emulator CMD] [SCENARIO...]
"""

import argparse
import os
import subprocess
import sys
import tempfile

import bus_checks
from devices import Eeprom, Flash, Sensor
from scenarios import scenarios

# The scenarios that run a bus check against device models, and the
# argument the guest's init gives the program.
ARGUMENTS = {"i2c-eeprom": "eeprom", "i2c-sensor": "sensor", "i2c-converter": "converter",
             "i2c-absent": "absent", "spi-flash-id": "id", "spi-flash-read": "read"}
REGISTER_FILE_SIZE = 256


def part(device, directory):
    """The variable and list item of the virtual board's part for one of
    QEMU's device models; image files go into directory."""
    if isinstance(device, Eeprom):
        size = device.drive.size if device.address_size == 2 else REGISTER_FILE_SIZE
        path = device.drive.write(directory, size)
        kind = "eeprom" if device.address_size == 2 else "mem"
        return "HWBRIDGE_SIM_I2C", f"{kind}@{device.address:#x}:image={path}"
    if isinstance(device, Sensor):
        word = round(device.millidegrees * 256 / 1000) & 0xFFFF  # 1/256 degC, left-aligned
        return "HWBRIDGE_SIM_I2C", f"tmp105@{device.address:#x}:0={word:#06x}"
    if isinstance(device, Flash):
        return "HWBRIDGE_SIM_SPI", f"flash/held:image={device.drive.write(directory)}"
    raise ValueError(f"no virtual part for {device!r}")


class Run:
    """One run of a check program, shaped as bus_checks reads a boot."""
    board = "virtual"

    def __init__(self, devices):
        self.devices = {d.name: d for d in devices}
        self.results = {}

    def run(self, command, directory):
        env = dict(os.environ, HWBRIDGE_SIM_I2C="", HWBRIDGE_SIM_SPI="")
        for variable, item in (part(d, directory) for d in self.devices.values()):
            env[variable] = f"{env[variable]};{item}" if env[variable] else item
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        self.results = {"status": str(done.returncode), "stdout": done.stdout, "stderr": done.stderr}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--i2c-check", required=True, help="i2c_check built for the virtual board")
    ap.add_argument("--spi-check", required=True, help="spi_check built for the virtual board")
    ap.add_argument("--emulator", default="", help="command that runs the programs (a cross build's)")
    ap.add_argument("names", nargs="*", help="scenarios to run (default: all of them)")
    args = ap.parse_args()
    programs = {"i2c_check": args.i2c_check, "spi_check": args.spi_check}
    table = scenarios()
    failed = 0
    for name in args.names or list(ARGUMENTS):
        if name not in ARGUMENTS:
            sys.exit(f"virtual_board: no scenario {name}; there are {', '.join(ARGUMENTS)}")
        scenario = table[name]
        run = Run(scenario.devices())
        with tempfile.TemporaryDirectory(prefix="virtual-board-") as directory:
            run.run(args.emulator.split() + [programs[scenario.program], ARGUMENTS[name]], directory)
            problems = scenario.check(run)
        print(f"{name}: {'ok' if not problems else 'FAILED'}")
        for problem in problems:
            print(f"  {problem}")
        if problems:
            for line in (run.results["stdout"] + run.results["stderr"]).splitlines():
                print(f"    {line}")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
