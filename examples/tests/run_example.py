#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs one example on the virtual board and checks what it printed.

Each line of the expected file is a regular expression that the line of
output at the same place must match in full. Options add what an example
needs from its surroundings: settings, a mounted sysfs emulator that presses
a button, a 74HC595 played from the trace.
"""
import argparse
import atexit
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def wait_for(what, check, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.01)
    fail("timed out waiting for " + what)


class SysfsEmulator:
    """hwbridge-sysfs on a fresh short directory (the board takes at most 16 characters)."""

    def __init__(self, program):
        self.dir = tempfile.mkdtemp(prefix="hx", dir="/tmp")
        self.control = os.path.join(self.dir, ".control")
        self.proc = None
        try:
            self.proc = subprocess.Popen([program, self.dir], stderr=subprocess.PIPE, text=True)
        except OSError as e:
            self.stop()
            self.why = "cannot start the sysfs emulator: %s" % e
            return
        end = time.monotonic() + 5
        while not os.path.exists(self.control):
            if self.proc.poll() is not None or time.monotonic() > end:
                self.stop()
                self.why = "hwbridge-sysfs did not mount: " + (self.proc.stderr.read().strip() or "timed out")
                return
            time.sleep(0.01)
        self.why = ""

    def line(self, bcm):
        with open(self.control) as f:
            for row in f:
                fields = dict(item.split("=", 1) for item in row.split()[1:])
                if fields.get("line") == str(bcm):
                    return fields
        return None

    def idle(self, bcm):
        # The pin thread sleeps in poll with its handler returned.
        fields = self.line(bcm)
        return fields is not None and fields["open"] == "1" and fields["waiting"] == "1"

    def set(self, bcm, level):
        with open(self.control, "w") as f:
            f.write("%d=%d\n" % (bcm, level))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        try:
            os.rmdir(self.dir)
        except OSError:
            pass


def shift_register_outputs(trace, data, clock, latch):
    """What a 74HC595 on the three lines shows at each rising edge of the latch."""
    levels = {data: 0, clock: 0, latch: 0}
    shifted, shown = 0, []
    with open(trace) as f:
        for row in f:
            ev = json.loads(row)
            if ev["ev"] != "level" or ev["gpio"] not in levels:
                continue
            rising = levels[ev["gpio"]] == 0 and ev["v"] == 1
            levels[ev["gpio"]] = ev["v"]
            if rising and ev["gpio"] == clock:
                shifted = ((shifted << 1) | levels[data]) & 0xFF
            elif rising and ev["gpio"] == latch:
                shown.append(shifted)
    return shown


def trace_events(trace, ev, gpio):
    with open(trace) as f:
        return [e for e in map(json.loads, f) if e["ev"] == ev and e.get("gpio") == gpio]


def pwm_turns(trace, line):
    """The levels (0 to 255) at which the PWM wave on the line turned, and its last."""
    levels = []
    for e in trace_events(trace, "pwm", line):
        if "v" in e:
            level = 255 * e["v"]
        elif "period_ns" in e:
            level = round(255 * e["high_ns"] / e["period_ns"])
        else:
            continue
        if not levels or levels[-1] != level:
            levels.append(level)
    return [b for i, b in enumerate(levels)
            if i in (0, len(levels) - 1) or (b - levels[i - 1]) * (levels[i + 1] - b) < 0]


def tones(trace, line, gap_us=30000):
    """Each burst of edges on the line: its rises, and its highs but the last (which the tone's end may cut)."""
    edges = [(e["t_us"], e["v"]) for e in trace_events(trace, "level", line)]
    bursts = []
    for i, (t, v) in enumerate(edges):
        if v != 1:
            continue
        if not bursts or t - bursts[-1]["last"] > gap_us:
            bursts.append({"rises": 0, "highs": []})
        burst = bursts[-1]
        burst["rises"] += 1
        burst["last"] = t
        if i + 1 < len(edges):
            burst["last"] = edges[i + 1][0]
            burst["highs"].append(edges[i + 1][0] - t)
    for burst in bursts:
        burst["highs"] = burst["highs"][:-1]
    return bursts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("expected")
    ap.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program")
    ap.add_argument("--file", action="append", default=[],
                    help="NAME=TEXT: a fresh file holding TEXT, its path given to the program as NAME")
    ap.add_argument("--status", type=int, default=0)
    ap.add_argument("--emulator", default="", help="command that runs the program (a cross build's qemu-arm)")
    ap.add_argument("--sysfs", help="the sysfs emulator; mounted for the program")
    ap.add_argument("--press", type=int, help="BCM line of a button that the emulator presses 3 times")
    ap.add_argument("--shift-register", help="DATA,CLOCK,LATCH BCM lines of a 74HC595 to check")
    ap.add_argument("--pwm", type=int, help="BCM line whose PWM wave turns where the program printed, then ends at 0")
    ap.add_argument("--tones", type=int, help="BCM line that sounds each note the program printed, no faster than it")
    args = ap.parse_args()

    env = dict(os.environ)
    env.update(kv.split("=", 1) for kv in args.env)
    scratch = tempfile.mkdtemp(prefix="hwbex")
    atexit.register(shutil.rmtree, scratch, True)
    for kv in args.file:
        name, text = kv.split("=", 1)
        path = os.path.join(scratch, name.lower())
        with open(path, "w") as f:
            f.write(text)
        env[name] = path
    trace = os.path.join(scratch, "trace.jsonl")
    if args.shift_register or args.pwm is not None or args.tones is not None:
        env["HWBRIDGE_SIM_TRACE"] = trace

    emulator = None
    if args.sysfs:
        emulator = SysfsEmulator(args.sysfs)
        if emulator.why:
            if os.environ.get("HWBRIDGE_TEST_REQUIRE_FUSE") == "1":
                fail(emulator.why)
            print("SKIP: " + emulator.why)
            sys.exit(SKIP)
        env["HWBRIDGE_SIM_SYSFS"] = emulator.dir

    try:
        proc = subprocess.Popen(shlex.split(args.emulator) + [args.program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if args.press is not None:
            for _ in range(3):
                wait_for("the pin thread to wait", lambda: emulator.idle(args.press) or proc.poll() is not None)
                emulator.set(args.press, 1)
                wait_for("the handler to return", lambda: emulator.idle(args.press) or proc.poll() is not None)
                emulator.set(args.press, 0)
        out, err = proc.communicate(timeout=60)
    finally:
        if emulator:
            emulator.stop()

    sys.stdout.write(out)
    sys.stderr.write(err)
    if proc.returncode != args.status:
        fail("exit status %d, expected %d" % (proc.returncode, args.status))
    with open(args.expected) as f:
        patterns = f.read().splitlines()
    lines = out.splitlines()
    for i, pattern in enumerate(patterns):
        got = lines[i] if i < len(lines) else "<no line>"
        if not re.fullmatch(pattern, got):
            fail("line %d: %r does not match %r" % (i + 1, got, pattern))
    if len(lines) > len(patterns):
        fail("%d lines more than expected" % (len(lines) - len(patterns)))

    if args.shift_register:
        data, clock, latch = (int(n) for n in args.shift_register.split(","))
        printed = [int(m, 16) for m in re.findall(r"\(0x([0-9a-f]{2})\)", out)]
        shown = shift_register_outputs(trace, data, clock, latch)
        if shown != printed + [0]:
            fail("the shift register showed %s, the program printed %s then 0" % (shown, printed))
    if args.pwm is not None:
        printed = [int(n) for n in re.findall(r"brightness (\d+)", out)]
        turns = pwm_turns(trace, args.pwm)
        if turns != printed + [0]:
            fail("the PWM wave turned at %s, the program printed %s then 0" % (turns, printed))
    if args.tones is not None:
        # What holds however late the thread runs: each high lasts its half
        # period, and no period is made up, so a burst has no more rises than
        # its length holds.
        notes = [(int(hz), int(ms)) for hz, ms in re.findall(r"(\d+) Hz (\d+) ms", out) if int(hz) != 0]
        heard = tones(trace, args.tones)
        if len(heard) != len(notes):
            fail("%d notes sounded, the program printed %d" % (len(heard), len(notes)))
        for (hz, ms), burst in zip(notes, heard):
            half_us = 1e6 / hz / 2
            if burst["highs"] and min(burst["highs"]) < half_us - 1:
                fail("a note of %d Hz had a high of %d us" % (hz, min(burst["highs"])))
            if burst["rises"] > ms * hz / 1000 + 1:
                fail("a note of %d Hz for %d ms rose %d times" % (hz, ms, burst["rises"]))
    print("PASS")


if __name__ == "__main__":
    main()
