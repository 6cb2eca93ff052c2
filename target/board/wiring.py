# SPDX-License-Identifier: MIT
"""Board pins of the modem and the BCM lines behind them on a revision-2
board: every emulated board is one (the Pi Zero kernel's "Revision : 0000"
reads as revision 2, the later SoCs have the 40-pin header)."""

RESET_LINE = 22  # board pin 9
POWER_LINE = 27  # board pin 8
