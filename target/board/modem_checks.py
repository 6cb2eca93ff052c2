# SPDX-License-Identifier: MIT
"""What modem_on and modem_off must show against each peer."""

from peer import Peer
from pulses import POWER_MS, RESET_MS, check_pulses
from wiring import POWER_LINE, RESET_LINE

# From the fall of the reset line to the rise of the power key: 100 ms
# settle, 2 s wait, then 1 s after the second probe.
RESET_TO_POWER_MS, GAP_TOL = 3100, 150

MODEM_OUTCOMES = {
    # (tool, peer): (words on standard output, pulses as (line, ms))
    ("modem_on", "silent"): (["zero", "uno", "due"], [(RESET_LINE, RESET_MS), (POWER_LINE, POWER_MS)]),
    ("modem_on", "ok"): (["zero"], []),
    ("modem_on", "second"): (["zero", "uno"], [(RESET_LINE, RESET_MS)]),
    ("modem_on", "noise"): (["zero", "uno", "due"], [(RESET_LINE, RESET_MS), (POWER_LINE, POWER_MS)]),
    ("modem_off", "silent"): (["zero", "uno"], [(RESET_LINE, RESET_MS)]),
    ("modem_off", "ok"): (["zero", "due"], [(POWER_LINE, POWER_MS)]),
    ("modem_off", "second"): (["zero", "uno", "due"], [(RESET_LINE, RESET_MS), (POWER_LINE, POWER_MS)]),
    ("modem_off", "noise"): (["zero", "uno"], [(RESET_LINE, RESET_MS)]),
}
PEER_SENDS = {"silent": b"", "ok": b"OK\r\nOK\r\n", "second": b"OK\r\n", "noise": Peer.NOISE}


def check_modem(boot, tool, peer_mode):
    r, problems = boot.results, []
    words, expected = MODEM_OUTCOMES[(tool, peer_mode)]
    if r.get("status") != "0":
        problems.append(f"exit status {r.get('status')}")
    if r.get("stdout", "").splitlines() != words or not r.get("stdout", "").endswith("\n"):
        problems.append(f"printed {r.get('stdout')!r}, expected the lines {words}")
    if r.get("stderr"):
        problems.append(f"standard error {r.get('stderr')!r}")
    if bytes(boot.peer.received) != b"ATAT":
        problems.append(f"the line carried {bytes(boot.peer.received)!r}, expected b'ATAT'")
    if bytes(boot.peer.sent) != PEER_SENDS[peer_mode]:
        problems.append(f"the peer sent {bytes(boot.peer.sent)!r}, expected {PEER_SENDS[peer_mode]!r}")
    pulses, final = check_pulses(r, expected, problems)
    for line in (RESET_LINE, POWER_LINE):
        state = final.get(line, {})
        if state.get("fsel") != 1 or state.get("level") != 0:
            problems.append(f"line {line} ends as {state}, expected an output at 0")
    if len(expected) == 2 and len(pulses) == 2 and pulses[0]["fall_us"] >= 0:
        gap = (pulses[1]["rise_us"] - pulses[0]["fall_us"]) / 1000
        if abs(gap - RESET_TO_POWER_MS) > GAP_TOL:
            problems.append(f"power key rose {gap:.1f} ms after the reset fell, expected "
                            f"{RESET_TO_POWER_MS} ± {GAP_TOL}")
    return problems
