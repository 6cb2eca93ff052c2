# SPDX-License-Identifier: MIT
"""Tells a frozen guest from a busy one by the host CPU time that QEMU uses.

A guest at work, the sampler polling every millisecond, keeps QEMU busy; one
that has used under FROZEN_CPU_S of host CPU time in FROZEN_WINDOW_S is stuck
(QEMU's system timer took a passed compare value as 71 minutes away)."""

import os

FROZEN_WINDOW_S = 3.0
FROZEN_CPU_S = 0.05
LOOK_EVERY_S = 0.5


def cpu_seconds(pid):
    """Host CPU time that a process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class FreezeWatch:
    def __init__(self, pid, now):
        self.pid = pid
        self.seen = [(now, cpu_seconds(pid))]
        self.least_cpu = None  # least host CPU seconds used in any window

    def frozen(self, now):
        """Looks at the CPU time now and then; true once a whole window used
        almost none."""
        if now - self.seen[-1][0] < LOOK_EVERY_S:
            return False
        self.seen.append((now, cpu_seconds(self.pid)))
        while len(self.seen) > 2 and now - self.seen[1][0] >= FROZEN_WINDOW_S:
            self.seen.pop(0)
        if now - self.seen[0][0] < FROZEN_WINDOW_S:
            return False
        used = self.seen[-1][1] - self.seen[0][1]
        self.least_cpu = used if self.least_cpu is None else min(self.least_cpu, used)
        return used < FROZEN_CPU_S
