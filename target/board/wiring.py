"""Board pins of the modem and the BCM lines behind them on a revision-2
board, which is what this kernel's cpuinfo ("Revision : 0000") gives."""

RESET_LINE = 22  # board pin 9
POWER_LINE = 27  # board pin 8
