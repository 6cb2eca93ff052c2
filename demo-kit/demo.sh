#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The modem tools on the virtual board: modem_on_sim, then modem_off_sim,
# against the virtual modem, which starts switched off. A state file carries
# the modem's state from the first run to the second, as a real module keeps
# its own. For each run: the program's words, its exit status and run time,
# what crossed the UART and what the modem did, a timing diagram of board
# pins 9 (reset) and 8 (power key), and the waveform file for GTKWave.
#
#   demo-kit/demo.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR (default build) is the build tree: the tools, hwbridge-timing
# among them, in its tools/. OUT_DIR (default BUILD_DIR's demo-kit/out)
# gets the state file, the traces and the waveforms, afresh on every run.
#
# It builds nothing: `cmake --build build --target demo` builds what it needs
# and runs it.
set -euo pipefail

where=${1:-build}
for built in tools/modem_on_sim tools/modem_off_sim tools/hwbridge-timing; do
  if [ ! -x "$where/$built" ]; then
    echo "demo: no $built in '$where'; build first:" >&2
    echo "  cmake -S . -B build -G Ninja && cmake --build build --target demo" >&2
    exit 1
  fi
done
bin=$(cd "$where/tools" && pwd)
out=${2:-$where/demo-kit/out}
mkdir -p "$out"
# Only what the demo writes goes, whatever directory it was given.
for prog in modem_on_sim modem_off_sim; do rm -f "$out/$prog.jsonl" "$out/$prog.vcd" "$out/$prog.out"; done
rm -f "$out/modem.state"
out=$(cd "$out" && pwd)
state=$out/modem.state

width=$(tput cols 2>/dev/null || echo 80)
width=$((width - 26))
[ "$width" -ge 40 ] || width=40

# Line-buffered words, so that they show while the program runs.
linebuf=
if command -v stdbuf >/dev/null 2>&1; then linebuf="stdbuf -oL"; fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }

rule() { echo "--------------------------------------------------------------------------"; }

run() {
  prog=$1
  before=off
  [ -f "$state" ] && before=$(cat "$state")
  rule
  echo "$ $prog        (virtual modem: $before)"
  start=$(now_ms)
  set +e
  HWBRIDGE_SIM_MODEM=$state HWBRIDGE_SIM_TRACE=$out/$prog.jsonl HWBRIDGE_SIM_VCD=$out/$prog.vcd \
    $linebuf "$bin/$prog" | tee "$out/$prog.out" | sed -u 's/^/    /'
  status=$?
  set -e
  took=$(($(now_ms) - start))

  # What the run should take by the words it printed: 4 s, +2.6 s for the
  # reset pulse ("uno"), +2 s for the power key ("due").
  expect=4000
  grep -qx uno "$out/$prog.out" && expect=$((expect + 2600))
  grep -qx due "$out/$prog.out" && expect=$((expect + 2000))
  after=off
  [ -f "$state" ] && after=$(cat "$state")
  printf '  exit status %d, ran %d.%03d s (expected about %d.%d s), modem now %s\n\n' \
    "$status" $((took / 1000)) $((took % 1000)) $((expect / 1000)) $((expect % 1000 / 100)) "$after"
  # One scale for both runs: the longest takes about 8.6 s.
  to=$((took > 9000 ? took : 9000))
  "$bin/hwbridge-timing" "$out/$prog.jsonl" --end "${took}ms" --to "${to}ms" --width "$width" \
    --pin 9=reset --pin 8="power key"
  echo
}

echo "The virtual modem starts switched off; its state is kept in $state."
run modem_on_sim
run modem_off_sim
rule
echo "Waveforms of every header line (open with GTKWave):"
echo "  gtkwave $out/modem_on_sim.vcd"
echo "  gtkwave $out/modem_off_sim.vcd"
echo "Event traces (one JSON object per line): $out/modem_on_sim.jsonl, $out/modem_off_sim.jsonl"
