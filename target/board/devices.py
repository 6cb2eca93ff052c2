# SPDX-License-Identifier: MIT
"""QEMU's own device models on the board's buses: I2C devices on BSC1 (QEMU
bus i2c-bus.1) and a flash on SPI0 (bus spi). Each boot gets fresh images in
a directory of its own; the checks read them back after power-off."""

import os
import random

I2C_BUS = "i2c-bus.1"


def pattern(size, seed):
    """Image contents: the same pseudo-random bytes every run, so that an
    offset, a swap or a lost byte shows."""
    return random.Random(seed).randbytes(size)


class Drive:
    """A raw image file that backs a device model, exactly the model's size;
    written fresh for each boot and read back after power-off."""

    def __init__(self, name, size, image):
        self.name, self.size = name, size
        self.image = bytes(image)
        assert len(self.image) == size
        self.path = None

    def write(self, directory, size=None):
        """Writes the image, or its first size bytes, into directory; its path."""
        self.path = os.path.join(directory, f"{self.name}.bin")
        with open(self.path, "wb") as f:
            f.write(self.image[:size])
        return self.path

    def options(self, directory):
        return ["-drive", f"file={self.write(directory)},format=raw,if=none,id={self.name}"]

    def read_back(self):
        with open(self.path, "rb") as f:
            return f.read()


class Eeprom:
    """at24c-eeprom: address_size bytes of address pointer, then data; the
    image must be exactly size bytes."""

    def __init__(self, name, address, size, address_size, image):
        self.name, self.address, self.address_size = name, address, address_size
        self.drive = Drive(name, size, image)
        self.image = self.drive.image

    def options(self, directory):
        return self.drive.options(directory) + [
            "-device", f"at24c-eeprom,bus={I2C_BUS},address={self.address:#x},rom-size={self.drive.size},"
                       f"address-size={self.address_size},drive={self.drive.name}"]

    def monitor(self):
        return []

    def read_back(self):
        return self.drive.read_back()


class Sensor:
    """tmp105. The machine reset zeroes a temperature given on -device, so it
    is set through the monitor before the guest runs."""

    def __init__(self, name, address, millidegrees):
        self.name, self.address, self.millidegrees = name, address, millidegrees

    def options(self, directory):
        return ["-device", f"tmp105,bus={I2C_BUS},address={self.address:#x},id={self.name}"]

    def monitor(self):
        return [("qom-set", {"path": f"/machine/peripheral/{self.name}", "property": "temperature",
                             "value": self.millidegrees})]


class Flash:
    """An SPI NOR flash model on SPI0 with an image of exactly its size."""

    def __init__(self, name, model, size, image):
        self.name, self.model = name, model
        self.drive = Drive(name, size, image)
        self.image = self.drive.image

    def options(self, directory):
        return self.drive.options(directory) + ["-device", f"{self.model},bus=spi,drive={self.drive.name}"]

    def monitor(self):
        return []
