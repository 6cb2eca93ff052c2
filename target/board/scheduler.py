# SPDX-License-Identifier: MIT
"""Runs the scenarios on the boards, several boots at a time: boots one again
after a freeze or a time-out, prints each verdict and, board by board, the
emulator's counts."""

import tempfile
import threading
import time

from boot import Boot
from pulses import parse_samples
from watchdog import FROZEN_WINDOW_S

BOOT_ATTEMPTS = 3  # boots of one scenario before it counts as failed


def log(*words):
    print(*words, flush=True)


class Counts:
    """One board's tally."""

    def __init__(self):
        self.passed, self.failures, self.skipped = [], [], []
        self.attempts = {}  # program runs per scenario, SPI0 refusals included
        self.boots = 0
        self.boot_seconds = 0.0
        self.why = {"froze": 0, "timed out": 0, "ended without a result": 0}
        self.cache_line = "?"


class Scheduler:
    def __init__(self, table, boards, tools, builds, qemu, work, keep):
        """boards: the profiles by name; tools: the programs by build kind;
        builds: the build directories by kind; qemu: each board's command."""
        self.table, self.boards, self.tools, self.builds = table, boards, tools, builds
        self.qemu, self.work, self.keep = qemu, work, keep
        self.counts = {board: Counts() for board in boards}
        self.lock = threading.Lock()

    def run(self, runs, jobs):
        """runs: (board, scenario) pairs."""
        queue = list(runs)

        def worker():
            while True:
                with self.lock:
                    if not queue:
                        return
                    board, name = queue.pop(0)
                try:
                    self.run_scenario(board, name)
                except Exception as e:  # the scenario fails; the others go on
                    with self.lock:
                        log(f"FAIL {board} {name}: {type(e).__name__}: {e}")
                        self.counts[board].failures.append(name)

        started = time.monotonic()
        threads = [threading.Thread(target=worker) for _ in range(max(1, jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return self.summary(runs, time.monotonic() - started, jobs)

    def clock(self, board, scenario):
        if self.boards[board].system_timer:
            return ["-icount", f"shift={scenario.shift},sleep=on"]
        return ["-accel", "tcg,thread=single"]

    def run_scenario(self, board, name):
        scenario, profile, counts = self.table[name], self.boards[board], self.counts[board]
        tools = self.tools[profile.programs]
        if scenario.program not in tools:
            with self.lock:
                counts.skipped.append(name)
                log(f"SKIP {board} {name}: {scenario.program} is not built in {self.builds[profile.programs]}")
            return
        problems, notes = [], []
        for boot_no in range(1, BOOT_ATTEMPTS + 1):
            files = tempfile.mkdtemp(prefix=f"{board}-{name}-", dir=self.work)
            boot = Boot(self.qemu[board] + self.clock(board, scenario), profile, name, scenario.peer,
                        scenario.append, scenario.devices(), files)
            try:
                ok = boot.run()
            except RuntimeError as e:
                ok, boot.seconds, boot.qemu_output = False, 0.0, str(e)
            with self.lock:
                counts.boots += 1
                counts.boot_seconds += boot.seconds
            if ok:
                problems = scenario.check(boot)
                break
            why = ("froze" if boot.frozen else "timed out" if boot.timed_out else "ended without a result")
            notes.append(f"boot {boot_no} {why} after {boot.seconds:.0f} s")
            problems = [f"no result after {boot_no} boots"]
            with self.lock:
                counts.why[why] += 1
                kernel_lines = [line for line in bytes(boot.console).decode(errors="replace").splitlines()
                                if "@@" not in line][-5:]
                log(f"  {board} {name}: boot {boot_no} {why} after {', '.join(boot.results) or 'no result line'}; "
                    f"console {kernel_lines} qemu {boot.qemu_output[-300:]!r}")
        with self.lock:
            self.report(board, name, boot, problems, notes)

    def report(self, board, name, boot, problems, notes):
        counts = self.counts[board]
        attempts = boot.results.get("attempts", "?")
        samples = parse_samples(boot.results.get("samples", ""))
        gap = samples[1].get("max_gap_us")
        lengths = ", ".join(f"{p['gpio']}:{(p['fall_us'] - p['rise_us']) / 1000:.1f}ms" for p in samples[0])
        verdict = "FAIL" if problems else "ok  "
        facts = [f"{boot.seconds:.1f} s", f"program runs {attempts}"]
        if gap is not None:
            facts += [f"pulses [{lengths}]", f"largest sampling gap {gap / 1000:.1f} ms"]
        if boot.least_cpu is not None:
            facts.append(f"least host CPU in {FROZEN_WINDOW_S:.0f} s {boot.least_cpu:.2f} s")
        log(f"{verdict} {board} {name}: {', '.join(facts + notes)}")
        for p in problems:
            log(f"     {p}")
        if self.keep or problems:
            for line in boot.results.get("stdout", "").splitlines():
                log(f"     > {line}")
            for line in boot.results.get("stderr", "").splitlines():
                log(f"     2> {line}")
            log("     host times: " + ", ".join(f"{t} {s:.2f}" for t, s in boot.times.items()))
            for line in bytes(boot.console).decode(errors="replace").splitlines():
                if not line.startswith("@@"):
                    log(f"     | {line}")
        (counts.failures if problems else counts.passed).append(name)
        counts.attempts[name] = attempts
        if "cache" in boot.results:
            counts.cache_line = boot.results["cache"] or "no aliasing data cache reported"

    def summary(self, runs, seconds, jobs):
        failed = []
        for board, counts in self.counts.items():
            names = [n for b, n in runs if b == board]
            tries = [int(a) for a in counts.attempts.values() if a.isdigit()]
            log(f"{board}: SPI0 mapping refused (guest CPU: {counts.cache_line}) on {sum(tries) - len(tries)} "
                f"of {sum(tries)} program runs, at most {max(tries, default=1) - 1} in a row")
            log(f"{board}: {counts.boots} boots for {len(names)} scenarios, {counts.boot_seconds:.0f} s of boots; "
                "booted again: " + ", ".join(f"{n} {why}" for why, n in counts.why.items()))
            log(f"{board}: {len(counts.passed)} passed, {len(counts.failures)} failed, "
                f"{len(counts.skipped)} skipped")
            done = set(counts.passed) | set(counts.skipped)
            failed += [f"{board}/{n}" for n in names if n not in done]
        log(f"emulated boards: {len(runs) - len(failed)} of {len(runs)} runs passed or skipped, "
            f"in {seconds:.0f} s, {jobs} boots at a time")
        if failed:
            log("failed: " + " ".join(failed))
            return 1
        return 0
