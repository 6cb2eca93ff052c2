# SPDX-License-Identifier: MIT
"""The GPIO sampler's report and the pulses that a scenario expects in it."""

# Pulse lengths and the tolerance a one-core emulated board holds to while
# the host gives it time. A pulse is allowed its sampling gap on top: the
# sampler saw its ends only to within that gap, and a gap that long means
# the whole emulator stood still, the program's own wake-up included (a
# 300 ms pulse came out at 380 ms beside a 197 ms gap on a starved host).
RESET_MS, RESET_TOL = 500, 60
POWER_MS, POWER_TOL = 2000, 150
CHECK_MS, CHECK_TOL = 300, 60
TOLERANCE = {RESET_MS: RESET_TOL, POWER_MS: POWER_TOL, CHECK_MS: CHECK_TOL}


def parse_samples(text):
    pulses, final = [], {}
    for line in text.splitlines():
        kind, *fields = line.split()
        values = dict(f.split("=") for f in fields)
        if kind == "pulse":
            pulses.append({k: int(v) for k, v in values.items()})
        elif kind == "final":
            final[int(values["gpio"])] = {k: int(v) for k, v in values.items()}
        elif kind == "samples":
            final["max_gap_us"] = int(values["max_gap_us"])
    return pulses, final


def check_pulses(r, expected, problems):
    """Pulses as expected in order, each driven as an output (function 1)."""
    pulses, final = parse_samples(r.get("samples", ""))
    got = [(p["gpio"], (p["fall_us"] - p["rise_us"]) / 1000 if p["fall_us"] >= 0 else None) for p in pulses]
    if [g for g, _ in got] != [line for line, _ in expected]:
        problems.append(f"pulses on lines {[g for g, _ in got]}, expected {[line for line, _ in expected]}")
        return pulses, final
    for p, (line, ms), (_, length) in zip(pulses, expected, got):
        if length is None:
            problems.append(f"line {line} still high at the end")
        elif abs(length - ms) > TOLERANCE[ms] + p.get("gap_us", 0) / 1000:
            problems.append(f"line {line} high for {length:.1f} ms, expected {ms} ± {TOLERANCE[ms]} "
                            f"(sampling gap {p.get('gap_us', 0) / 1000:.1f} ms)")
        if p["fsel"] != 1:
            problems.append(f"line {line} had function {p['fsel']} while high, not output")
    return pulses, final
