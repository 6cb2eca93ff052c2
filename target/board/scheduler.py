"""Runs the scenarios, several boots at a time: boots one again after a
freeze or a time-out, prints each verdict and the emulator's counts."""

import tempfile
import threading
import time

from boot import Boot
from pulses import parse_samples
from watchdog import FROZEN_WINDOW_S

BOOT_ATTEMPTS = 3  # boots of one scenario before it counts as failed


def log(*words):
    print(*words, flush=True)


class Scheduler:
    def __init__(self, table, tools, tools_dir, qemu_base, work, keep):
        self.table, self.tools, self.tools_dir, self.work = table, tools, tools_dir, work
        self.qemu_base, self.keep = qemu_base, keep
        self.passed, self.failures, self.skipped = [], [], []
        self.attempts = {}  # program runs per scenario, SPI0 refusals included
        self.boots = 0
        self.why = {"froze": 0, "timed out": 0, "ended without a result": 0}
        self.cache_line = "?"
        self.lock = threading.Lock()

    def run(self, names, jobs):
        queue = list(names)

        def worker():
            while True:
                with self.lock:
                    if not queue:
                        return
                    name = queue.pop(0)
                try:
                    self.run_scenario(name)
                except Exception as e:  # the scenario fails; the others go on
                    with self.lock:
                        log(f"FAIL {name}: {type(e).__name__}: {e}")
                        self.failures.append(name)

        started = time.monotonic()
        threads = [threading.Thread(target=worker) for _ in range(max(1, jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return self.summary(names, time.monotonic() - started)

    def run_scenario(self, name):
        scenario = self.table[name]
        if scenario.program not in self.tools:
            with self.lock:
                self.skipped.append(name)
                log(f"SKIP {name}: {scenario.program} is not built in {self.tools_dir}")
            return
        problems, notes = [], []
        for boot_no in range(1, BOOT_ATTEMPTS + 1):
            clock = ["-icount", f"shift={scenario.shift},sleep=on"]
            files = tempfile.mkdtemp(prefix=f"{name}-", dir=self.work)
            boot = Boot(self.qemu_base + clock, name, scenario.peer, scenario.append, scenario.devices(), files)
            with self.lock:
                self.boots += 1
            try:
                ok = boot.run()
            except RuntimeError as e:
                ok, boot.seconds, boot.qemu_output = False, 0.0, str(e)
            if ok:
                problems = scenario.check(boot)
                break
            why = ("froze" if boot.frozen else "timed out" if boot.timed_out else "ended without a result")
            notes.append(f"boot {boot_no} {why} after {boot.seconds:.0f} s")
            problems = [f"no result after {boot_no} boots"]
            with self.lock:
                self.why[why] += 1
                kernel_lines = [line for line in bytes(boot.console).decode(errors="replace").splitlines()
                                if "@@" not in line][-5:]
                log(f"  {name}: boot {boot_no} {why} after {', '.join(boot.results) or 'no result line'}; "
                    f"console {kernel_lines} qemu {boot.qemu_output[-300:]!r}")
        with self.lock:
            self.report(name, boot, problems, notes)

    def report(self, name, boot, problems, notes):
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
        log(f"{verdict} {name}: {', '.join(facts + notes)}")
        for p in problems:
            log(f"     {p}")
        if self.keep or problems:
            for line in boot.results.get("stdout", "").splitlines():
                log(f"     > {line}")
            log("     host times: " + ", ".join(f"{t} {s:.2f}" for t, s in boot.times.items()))
            for line in bytes(boot.console).decode(errors="replace").splitlines():
                if not line.startswith("@@"):
                    log(f"     | {line}")
        (self.failures if problems else self.passed).append(name)
        self.attempts[name] = attempts
        if "cache" in boot.results:
            self.cache_line = boot.results["cache"]

    def summary(self, names, seconds):
        runs = [int(a) for a in self.attempts.values() if a.isdigit()]
        log(f"SPI0 mapping refused (guest CPU: {self.cache_line}) on {sum(runs) - len(runs)} of {sum(runs)} "
            f"program runs, at most {max(runs, default=1) - 1} in a row")
        log(f"{self.boots} boots for {len(names)} scenarios; booted again: "
            + ", ".join(f"{n} {why}" for why, n in self.why.items()))
        log(f"emulated board: {len(self.passed)} passed, {len(self.failures)} failed, "
            f"{len(self.skipped)} skipped, in {seconds:.0f} s")
        if self.failures or len(self.passed) + len(self.skipped) != len(names):
            log("failed: " + " ".join(n for n in names if n not in self.passed and n not in self.skipped))
            return 1
        return 0
