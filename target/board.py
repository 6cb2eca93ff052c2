#!/usr/bin/env python3
"""Runs the real-board programs on an emulated BCM2835 board.

QEMU's raspi0 machine boots Debian's armel kernel for the Pi Zero / 1 with a
small initramfs: busybox, the tools, our GPIO sampler and the checks of
target/. The board's PL011 (the guest's /dev/ttyAMA0) goes to a peer here
that plays the modem or echoes; the guest's console is on the mini UART and
carries the results back, one "@@" line each. One boot per scenario, several
at a time:

  board_check         start-up on the real kernel: its cpuinfo, its /dev/mem,
                      a pin driven as an output
  board_check_strict  the same kernel without iomem=relaxed: the mappings are
                      refused and start-up ends as it should
  bus_check           I2C and SPI transfers on blocks that never finish come
                      back; attachInterrupt exports the right sysfs line
  modem_on-PEER, modem_off-PEER  each tool against each peer (silent, ok,
                      second, noise): words, status, the bytes on the line,
                      pulse lengths and the lines' functions
  serial-exchange     Serial.begin(115200) on the PL011, all 256 byte values
                      out in one write and back from an echoing peer, intact
                      both ways

Needs python3, qemu-system-arm, device-tree-compiler (fdtput), cpio, gzip,
and for the first run apt-get with the armel architecture added (the kernel
and busybox are fetched with apt-get download and unpacked with dpkg-deb into
the cache directory, never installed).

    board.py --tools BUILD_DIR --cache CACHE_DIR [--jobs N] [SCENARIO...]
"""

import argparse
import base64
import ctypes
import glob
import lzma
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

KERNEL_META = "linux-image-rpi:armel"
BUSYBOX = "busybox-static:armel"
DTB_NAME = "bcm2835-rpi-zero.dtb"
PM_NODE = "/soc/watchdog@7e100000"
MINI_UART_NODE = "/soc/serial@7e215040"

# Board pins of the modem and the BCM lines behind them on a revision-2
# board, which is what this kernel's cpuinfo ("Revision : 0000") gives.
RESET_LINE = 22  # board pin 9
POWER_LINE = 27  # board pin 8

# Pulse lengths and the tolerance a one-core emulated board holds to.
RESET_MS, RESET_TOL = 500, 60
POWER_MS, POWER_TOL = 2000, 150
# From the fall of the reset line to the rise of the power key: 100 ms
# settle, 2 s wait, then 1 s after the second probe.
RESET_TO_POWER_MS, GAP_TOL = 3100, 150
CHECK_MS, CHECK_TOL = 300, 60
# A transfer on a block that never answers has to give up: I2C after a
# second without progress by the clock; SPI after 100000 pauses of at least
# 10 us each, to which every clock reading adds a system call (slow under
# emulation: 1.7 to 7 s here, by the clock in use). A hang, or a give-up far
# later, is a fault.
I2C_BOUND_MS = (1000, 2000)
SPI_BOUND_MS = (1000, 15000)
# The first sysfs GPIO number of the emulated board's pinctrl-bcm2835 chip.
SYSFS_CHIP_BASE = 458

BOOT_LIMIT_S = 60       # wall time of one boot, whatever happens inside
# QEMU's BCM2835 system timer takes a compare value that has already passed
# as one 71 minutes away, and the guest then sleeps for good. The guest reads
# the counter and writes the compare a few microseconds apart; on the host's
# clock that gap can grow past the deadline whenever QEMU is held up (more
# than half the boots froze on a loaded machine). With a fixed icount the
# guest's clock moves by instructions while it runs, so the gap cannot grow,
# and by the host's clock while it sleeps. (shift=auto instead made 500 ms
# pulses last up to 1.7 s.) 4 ns an instruction: the guest takes about twice
# its own time on the host's clock.
ICOUNT_SHIFT = 2
# Except for scenarios that poll registers or system calls for seconds: each
# register read or system call leaves QEMU's fast path but moves the clock by
# only a few instructions, so at 4 ns each a second of polling took a minute
# (a serial time-out of 0.5 s took 7.5 s). At 64 ns it takes about as long
# as on the host's clock; those scenarios measure nothing finer than a
# second.
SHIFT_OF_BUSY_SCENARIO = {"bus_check": 6, "serial-exchange": 6}
# In case one freezes all the same: a guest at work, the sampler polling every
# millisecond, keeps QEMU busy; one that has used under FROZEN_CPU_S of host
# CPU time in FROZEN_WINDOW_S is stuck and is booted again.
FROZEN_WINDOW_S = 3.0
FROZEN_CPU_S = 0.05
BOOT_ATTEMPTS = 3       # boots of one scenario before it counts as failed
SPI0_ATTEMPTS = 60      # runs of a program that hit the SPI0 mapping fault

KERNEL_ARGS = ("console=ttyS1 quiet loglevel=1 cryptomgr.notests rdinit=/init "
               "panic=-1 hwbscenario={scenario}")


def log(*words):
    print(*words, flush=True)


# ---------------------------------------------------------------------------
# Kernel, busybox, device tree and initramfs

def fetch(cache):
    """Kernel and busybox unpacked under cache/root; downloads once."""
    root = os.path.join(cache, "root")
    stamp = os.path.join(root, ".unpacked")
    if os.path.exists(stamp):
        return root
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    # The meta package only names the kernel of the day: download that one.
    depends = subprocess.run(["apt-cache", "depends", KERNEL_META], check=True,
                             capture_output=True, text=True).stdout
    kernel = [line.split()[-1] for line in depends.splitlines()
              if line.strip().startswith("Depends:") and "linux-image-" in line]
    if not kernel:
        sys.exit(f"board.py: {KERNEL_META} names no kernel (is armel added and apt-get update run?)")
    subprocess.run(["apt-get", "download", kernel[0], BUSYBOX], check=True, cwd=debs)
    shutil.rmtree(root, ignore_errors=True)
    for deb in sorted(glob.glob(os.path.join(debs, "*.deb"))):
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    open(stamp, "w").close()
    return root


def one(pattern):
    found = sorted(glob.glob(pattern))
    if not found:
        sys.exit(f"board.py: nothing matches {pattern}")
    return found[-1]


# Where the unpacked kernel waits until the loader below copies it to 0x8000.
IMAGE_STAGING = 0x02000000
# ARMv6 code of that loader; it runs from the staging area, outside the range
# that it overwrites, and leaves r0-r2 as QEMU's boot code set them (r2: the
# device tree).
COPY_LOADER = [
    0xE59F4018,  # ldr  r4, src
    0xE59F5018,  # ldr  r5, dst
    0xE59F6018,  # ldr  r6, len
    0xE4947004,  # 1: ldr r7, [r4], #4
    0xE4857004,  #    str r7, [r5], #4
    0xE2566004,  #    subs r6, r6, #4
    0x1AFFFFFB,  #    bne 1b
    0xE59FF000,  # ldr  pc, dst
]
KERNEL_TEXT = 0x8000
JUMP_TO_STAGING = [0xE51FF004, IMAGE_STAGING]  # ldr pc, [pc, #-4]; .word


def unpacked_kernel(zimage, work):
    """The zImage's own decompressor takes seconds on the emulated CPU: unpack
    its xz payload here and boot that through a small copy loader instead.
    Returns the QEMU options that load the kernel."""
    data = open(zimage, "rb").read()
    at = data.find(b"\xfd7zXZ\x00")
    while at >= 0:
        try:
            image = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[at:])
            if len(image) > 1 << 20:
                break
        except lzma.LZMAError:
            pass
        at = data.find(b"\xfd7zXZ\x00", at + 1)
    if at < 0:
        return ["-kernel", zimage]  # slower, but boots as it is
    image += bytes(-len(image) % 4)
    header = 4 * (len(COPY_LOADER) + 4)
    staged = struct.pack(f"<{len(COPY_LOADER) + 4}I", *COPY_LOADER, IMAGE_STAGING + header, KERNEL_TEXT,
                         len(image), 0) + image
    with open(os.path.join(work, "kernel-staged"), "wb") as f:
        f.write(staged)
    with open(os.path.join(work, "kernel-jump"), "wb") as f:
        f.write(struct.pack("<2I", *JUMP_TO_STAGING))
    return ["-kernel", os.path.join(work, "kernel-jump"),
            "-device", f"loader,file={os.path.join(work, 'kernel-staged')},addr={IMAGE_STAGING:#x},force-raw=on"]


def device_tree(root, work):
    dtb = os.path.join(work, DTB_NAME)
    shutil.copy(one(os.path.join(root, "usr/lib/linux-image-*", DTB_NAME)), dtb)
    # The power node reads the ASB block, which QEMU lacks, and the kernel
    # panics: keep only its PM registers.
    reg = subprocess.run(["fdtget", "-tx", dtb, PM_NODE, "reg"], check=True,
                         capture_output=True, text=True).stdout.split()
    subprocess.run(["fdtput", "-tx", dtb, PM_NODE, "reg"] + reg[:2], check=True)
    subprocess.run(["fdtput", "-ts", dtb, PM_NODE, "reg-names", "pm"], check=True)
    # The console goes to the mini UART, so that only the program under test
    # touches ttyAMA0.
    subprocess.run(["fdtput", "-ts", dtb, MINI_UART_NODE, "status", "okay"], check=True)
    return dtb


INIT = r"""#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
printf 'bcm2835_init: mmap failed (spi0): Invalid argument\n' >/tmp/spi0-fault

# report TAG FILE: the file's bytes, base64 on one line
report() { echo "@@$1 $(base64 "$2" | tr -d '\n')"; }

# run PROGRAM: reruns a program that ended with the emulator's SPI0 mapping
# fault (status 1, that message alone, nothing on standard output: it touched
# nothing), a bounded number of times.
run() {
    n=0
    while :; do
        n=$((n + 1))
        /bin/$1 >/tmp/out 2>/tmp/err
        st=$?
        if [ $st -eq 1 ] && [ ! -s /tmp/out ] && cmp -s /tmp/err /tmp/spi0-fault && [ $n -lt @SPI0_ATTEMPTS@ ]; then
            continue
        fi
        break
    done
    echo "@@attempts $n"
    echo "@@status $st"
    report stdout /tmp/out
    report stderr /tmp/err
}

sampled() {
    /bin/gpio_sampler @LINES@ >/tmp/samples 2>/tmp/sampler-err &
    sampler=$!
    until grep -q ready /tmp/sampler-err 2>/dev/null; do
        kill -0 $sampler 2>/dev/null || break
        usleep 10000
    done
    echo "@@start"
    run $1
    # Let the sampler see the last edge before it stops.
    usleep 200000
    kill -TERM $sampler
    wait $sampler
    report samples /tmp/samples
    report sampler-err /tmp/sampler-err
}

echo "@@scenario $hwbscenario"
report cpuinfo /proc/cpuinfo
echo "@@cache $(dmesg | grep -o 'VIPT [a-z-]* data cache')"
case "$hwbscenario" in
    modem_on-*|modem_off-*) sampled ${hwbscenario%%-*} ;;
    board_check) sampled board_check ;;
    board_check_strict) run board_check ;;
    bus_check) run bus_check ;;
    serial-exchange) run serial_check ;;
esac
echo "@@done"
poweroff -f
"""


def initramfs(root, tools, work):
    tree = os.path.join(work, "initramfs")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.join(tree, "bin"))
    shutil.copy(os.path.join(root, "bin/busybox"), os.path.join(tree, "bin/busybox"))
    for name, path in tools.items():
        shutil.copy(path, os.path.join(tree, "bin", name))
    init = (INIT.replace("@SPI0_ATTEMPTS@", str(SPI0_ATTEMPTS))
            .replace("@LINES@", f"{RESET_LINE} {POWER_LINE}"))
    with open(os.path.join(tree, "init"), "w") as f:
        f.write(init)
    os.chmod(os.path.join(tree, "init"), 0o755)
    image = os.path.join(work, "initramfs.cpio.gz")
    names = subprocess.run(["find", "."], cwd=tree, check=True, capture_output=True).stdout
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet", "-R", "0:0"], cwd=tree, input=names,
                          check=True, capture_output=True).stdout
    with open(image, "wb") as f:
        f.write(subprocess.run(["gzip", "-9n"], input=cpio, check=True, capture_output=True).stdout)
    return image


# ---------------------------------------------------------------------------
# The far end of the PL011

class Peer:
    """Plays the modem: silent, ok (answers every probe), second (answers
    only the second probe) or noise (sends noise while the program waits
    after opening the port, then stays silent); or echo, which sends back
    whatever arrives."""

    NOISE = b"\x00\xff+CREG: 0\r\nRDY\r\n"
    NOISE_AFTER_START_S = 1.0  # the program opens the port, then waits 2 s

    def __init__(self, mode):
        self.mode = mode
        self.received = bytearray()
        self.sent = bytearray()
        self.probes = 0
        self.conn = None
        self.lock = threading.Lock()

    def started(self):
        """The guest is about to start the program."""
        if self.mode == "noise":
            timer = threading.Timer(self.NOISE_AFTER_START_S, self.send, [self.NOISE])
            timer.daemon = True
            timer.start()

    def send(self, data):
        with self.lock:
            if self.conn is None:
                return
            try:
                self.conn.sendall(data)
            except OSError:
                return
            self.sent += data

    def feed(self, data):
        self.received += data
        if self.mode == "echo":
            self.send(data)
            return
        probes = self.received.count(b"AT")
        while self.probes < probes:
            self.probes += 1
            if self.mode == "ok" or (self.mode == "second" and self.probes == 2):
                self.send(b"OK\r\n")


# ---------------------------------------------------------------------------
# One boot

def die_with_parent():
    """In the child: QEMU ends with this runner, however the runner ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 9)


def cpu_seconds(pid):
    """Host CPU time that a process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Boot:
    def __init__(self, qemu_base, scenario, peer_mode, append_extra):
        self.scenario = scenario
        self.peer = Peer(peer_mode)
        self.results = {}
        self.times = {}  # host seconds since QEMU started, per result line
        self.console = bytearray()
        self.timed_out = False
        self.frozen = False
        self.least_cpu = None  # least host CPU seconds used in any window
        self.qemu_base = qemu_base
        self.append = KERNEL_ARGS.format(scenario=scenario) + append_extra

    def run(self):
        # Sockets in a short directory of their own: a socket path has room
        # for about 100 bytes only.
        sockets = tempfile.mkdtemp(prefix="hwb-")
        uart_path = os.path.join(sockets, "pl011")
        console_path = os.path.join(sockets, "console")
        listeners = []
        for path in (uart_path, console_path):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.bind(path)
            s.listen(1)
            s.settimeout(20)
            listeners.append(s)
        cmd = self.qemu_base + ["-append", self.append,
                                "-serial", f"unix:{uart_path}", "-serial", f"unix:{console_path}"]
        self.started = time.monotonic()
        qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        try:
            return self.watch(qemu, listeners)
        finally:
            if qemu.poll() is None:
                qemu.kill()
            qemu.wait()
            for s in listeners:
                s.close()
            shutil.rmtree(sockets, ignore_errors=True)

    def watch(self, qemu, listeners):
        started = self.started
        try:
            uart, _ = listeners[0].accept()
            console, _ = listeners[1].accept()
        except socket.timeout:
            qemu.kill()
            out = qemu.communicate()[0].decode(errors="replace")
            raise RuntimeError(f"QEMU did not connect its serial ports: {out}")
        self.peer.conn = uart
        threading.Thread(target=self.read_uart, args=(uart,), daemon=True).start()
        deadline = started + BOOT_LIMIT_S
        console.settimeout(0.25)
        pending = b""
        cpu_seen = [(time.monotonic(), cpu_seconds(qemu.pid))]
        while True:
            now = time.monotonic()
            if now > deadline:
                self.timed_out = True
                break
            if now - cpu_seen[-1][0] >= 0.5:
                cpu_seen.append((now, cpu_seconds(qemu.pid)))
                while len(cpu_seen) > 2 and now - cpu_seen[1][0] >= FROZEN_WINDOW_S:
                    cpu_seen.pop(0)
                if now - cpu_seen[0][0] >= FROZEN_WINDOW_S:
                    used = cpu_seen[-1][1] - cpu_seen[0][1]
                    self.least_cpu = used if self.least_cpu is None else min(self.least_cpu, used)
                    if used < FROZEN_CPU_S:
                        self.frozen = True
                        break
            try:
                data = console.recv(4096)
            except socket.timeout:
                if qemu.poll() is not None:
                    break
                continue
            if not data:
                break
            self.console += data
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                self.on_line(line.decode(errors="replace").strip())
        if qemu.poll() is None:
            try:
                qemu.wait(timeout=0.1 if self.timed_out or self.frozen else 10)
            except subprocess.TimeoutExpired:
                qemu.kill()
                qemu.wait()
        with self.peer.lock:
            self.peer.conn = None
        uart.close()
        console.close()
        self.seconds = time.monotonic() - started
        self.qemu_output = qemu.stdout.read().decode(errors="replace")
        return "done" in self.results

    def read_uart(self, uart):
        while True:
            try:
                data = uart.recv(4096)
            except OSError:
                return
            if not data:
                return
            self.peer.feed(data)

    def on_line(self, line):
        # The mini UART's first bytes after power-up can be junk.
        at = line.find("@@")
        if at < 0:
            return
        tag, _, value = line[at + 2:].partition(" ")
        self.times[tag] = time.monotonic() - self.started
        if tag == "start":
            self.peer.started()
        if tag in ("stdout", "stderr", "samples", "sampler-err", "cpuinfo"):
            value = base64.b64decode(value).decode(errors="replace")
        self.results[tag] = value


# ---------------------------------------------------------------------------
# What each scenario must show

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
        elif abs(length - ms) > TOLERANCE[ms]:
            problems.append(f"line {line} high for {length:.1f} ms, expected {ms} ± {TOLERANCE[ms]}")
        if p["fsel"] != 1:
            problems.append(f"line {line} had function {p['fsel']} while high, not output")
    return pulses, final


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


def check_cpuinfo(r, problems):
    cpuinfo = r.get("cpuinfo", "")
    for want in ("Revision\t: 0000", "Hardware\t: BCM2835"):
        if want not in cpuinfo:
            problems.append(f"cpuinfo lacks {want!r}")


def check_board(boot):
    """Start-up on the real kernel: its cpuinfo gives revision 2, its /dev/mem
    gives the three blocks, and the pin really is driven."""
    r, problems = boot.results, []
    check_cpuinfo(r, problems)
    want = f"main rev=2 pin8={POWER_LINE} pin9={RESET_LINE} bsc0=0x20804000\n"
    out = r.get("stdout", "")
    if r.get("status") != "0" or not out.startswith(want) or "done millis=" not in out or r.get("stderr"):
        problems.append(f"status {r.get('status')}, printed {out!r}, errors {r.get('stderr')!r}")
    check_pulses(r, [(RESET_LINE, CHECK_MS)], problems)
    if boot.peer.received:
        problems.append(f"the serial line carried {bytes(boot.peer.received)!r}")
    return problems


def check_board_strict(boot):
    """Without iomem=relaxed the kernel refuses the mappings: the GPIO failure
    is reported and start-up carries on, the BSC1 failure ends it."""
    r, problems = boot.results, []
    check_cpuinfo(r, problems)
    want_out = "Failed to map the physical GPIO registers into the virtual memory space.\n"
    want_err = "mmap: Operation not permitted\nbcm2835_init: bsc1 mmap failed: Operation not permitted\n"
    if (r.get("status"), r.get("stdout"), r.get("stderr")) != ("1", want_out, want_err):
        problems.append(f"status {r.get('status')}, printed {r.get('stdout')!r}, errors {r.get('stderr')!r}")
    if r.get("attempts") != "1":
        problems.append(f"{r.get('attempts')} attempts")
    return problems


def check_bus(boot):
    """Transfers on blocks that never finish come back on their bounds; the
    sysfs line of board pin 9 is the chip's base plus BCM 22."""
    r, problems = boot.results, []
    fields = {}
    for line in r.get("stdout", "").splitlines():
        kind, *pairs = line.split()
        key = " ".join([kind] + [p for p in pairs if "=" not in p])
        fields[key] = dict(p.split("=", 1) for p in pairs if "=" in p)
    if r.get("status") != "0":
        problems.append(f"exit status {r.get('status')}, errors {r.get('stderr')!r}")
    i2c, spi = fields.get("i2c", {}), fields.get("spi", {})
    if i2c.get("result") != "2" or not I2C_BOUND_MS[0] <= int(i2c.get("ms", -1)) <= I2C_BOUND_MS[1]:
        problems.append(f"I2C write gave {i2c}, expected result 2 (clock time-out) within {I2C_BOUND_MS} ms")
    if spi.get("in") != "0" or not SPI_BOUND_MS[0] <= int(spi.get("ms", -1)) <= SPI_BOUND_MS[1]:
        problems.append(f"SPI transfer gave {spi}, expected 0 within {SPI_BOUND_MS} ms")
    want = {"exported": f"gpio{SYSFS_CHIP_BASE + RESET_LINE}", "edge": "rising", "calls": "0"}
    if fields.get("irq") != want:
        problems.append(f"attachInterrupt(9) left {fields.get('irq')}, expected {want}")
    if fields.get("irq after-detach", {}).get("exported") != "-":
        problems.append(f"detachInterrupt(9) left {fields.get('irq after-detach')}")
    return problems


def check_serial(boot):
    """Every byte value crossed the line once each way, unchanged: the line
    is raw at both ends (no echo, no CR/LF mapping, no flow-control bytes
    taken)."""
    r, problems = boot.results, []
    want = bytes(range(256))
    if r.get("status") != "0" or r.get("stderr"):
        problems.append(f"exit status {r.get('status')}, errors {r.get('stderr')!r}")
    lines = r.get("stdout", "").splitlines()
    if len(lines) != 2 or lines[0] != "sent=256 back=256" or lines[1] != want.hex():
        problems.append(f"printed {r.get('stdout')!r}, expected sent=256 back=256 and the 256 values in hex")
    for what, got in (("received", boot.peer.received), ("sent", boot.peer.sent)):
        if bytes(got) != want:
            problems.append(f"the peer {what} {len(got)} bytes {bytes(got)[:48]!r}..., expected 0x00 to 0xff once each")
    return problems


def scenarios():
    table = {"board_check": ("silent", " iomem=relaxed", check_board, "board_check"),
             "board_check_strict": ("silent", "", check_board_strict, "board_check"),
             "bus_check": ("silent", " iomem=relaxed", check_bus, "bus_check"),
             "serial-exchange": ("echo", " iomem=relaxed", check_serial, "serial_check")}
    for tool, peer_mode in MODEM_OUTCOMES:
        table[f"{tool}-{peer_mode}"] = (peer_mode, " iomem=relaxed",
                                        lambda b, t=tool, p=peer_mode: check_modem(b, t, p), tool)
    return table


# ---------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tools", required=True, help="build directory of the arm preset")
    ap.add_argument("--cache", required=True, help="where downloads and boot files are kept")
    ap.add_argument("--jobs", type=int, default=2, help="boots at a time (default 2)")
    ap.add_argument("--keep", action="store_true", help="print every console line")
    ap.add_argument("names", nargs="*", help="scenarios to run (default: all)")
    args = ap.parse_args()

    table = scenarios()
    names = args.names or list(table)
    for n in names:
        if n not in table:
            sys.exit(f"board.py: no scenario {n}; there are {', '.join(table)}")

    os.makedirs(args.cache, exist_ok=True)
    cache = os.path.abspath(args.cache)
    root = fetch(cache)
    programs = {"modem_on": "tools/modem_on", "modem_off": "tools/modem_off",
                "gpio_sampler": "target/gpio_sampler", "board_check": "target/board_check",
                "bus_check": "target/bus_check", "serial_check": "target/serial_check"}
    tools = {n: os.path.join(args.tools, p) for n, p in programs.items()
             if os.path.exists(os.path.join(args.tools, p))}
    for needed in ("gpio_sampler", "board_check", "bus_check", "serial_check"):
        if needed not in tools:
            sys.exit(f"board.py: {needed} is not built in {args.tools}")

    work = tempfile.mkdtemp(prefix="board-", dir=cache)
    kernel = unpacked_kernel(one(os.path.join(root, "boot/vmlinuz-*")), work)
    dtb = device_tree(root, work)
    initrd = initramfs(root, tools, work)
    qemu_base = ["qemu-system-arm", "-M", "raspi0"] + kernel + ["-dtb", dtb, "-initrd", initrd,
                 "-display", "none", "-monitor", "none",
                 "-no-reboot", "-nodefaults"]

    passed, failures, skipped, report, reboots, cache_line = [], [], [], {}, [], ["?"]
    lock = threading.Lock()
    queue = list(names)

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                name = queue.pop(0)
            try:
                run_scenario(name)
            except Exception as e:  # the scenario fails; the others go on
                with lock:
                    log(f"FAIL {name}: {type(e).__name__}: {e}")
                    failures.append(name)

    def run_scenario(name):
        peer_mode, extra, check, program = table[name]
        if program not in tools:
            with lock:
                skipped.append(name)
                log(f"SKIP {name}: {program} is not built in {args.tools}")
            return
        problems, notes = [], []
        for boot_no in range(1, BOOT_ATTEMPTS + 1):
            shift = SHIFT_OF_BUSY_SCENARIO.get(name, ICOUNT_SHIFT)
            clock = ["-icount", f"shift={shift},sleep=on"]
            boot = Boot(qemu_base + clock, name, peer_mode, extra)
            try:
                ok = boot.run()
            except RuntimeError as e:
                ok, boot.seconds, boot.qemu_output = False, 0.0, str(e)
            if ok:
                problems = check(boot)
                break
            why = ("froze" if boot.frozen else "timed out" if boot.timed_out else "ended without a result")
            notes.append(f"boot {boot_no} {why} after {boot.seconds:.0f} s")
            problems = [f"no result after {boot_no} boots"]
            with lock:
                kernel_lines = [line for line in bytes(boot.console).decode(errors="replace").splitlines()
                                if "@@" not in line][-5:]
                log(f"  {name}: boot {boot_no} {why} after {', '.join(boot.results) or 'no result line'}; "
                    f"console {kernel_lines} qemu {boot.qemu_output[-300:]!r}")
        with lock:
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
            if args.keep or problems:
                for line in boot.results.get("stdout", "").splitlines():
                    log(f"     > {line}")
                log("     host times: " + ", ".join(f"{t} {s:.2f}" for t, s in boot.times.items()))
                for line in bytes(boot.console).decode(errors="replace").splitlines():
                    if not line.startswith("@@"):
                        log(f"     | {line}")
            (failures if problems else passed).append(name)
            report[name] = attempts
            reboots.extend(notes)
            if "cache" in boot.results:
                cache_line[0] = boot.results["cache"]

    started = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shutil.rmtree(work, ignore_errors=True)
    runs = [int(a) for a in report.values() if a.isdigit()]
    log(f"SPI0 mapping refused (guest CPU: {cache_line[0]}) on {sum(runs) - len(runs)} of {sum(runs)} "
        f"program runs, at most {max(runs, default=1) - 1} in a row; boots again after a freeze or "
        f"time-out: {len(reboots)}")
    log(f"emulated board: {len(passed)} passed, {len(failures)} failed, "
        f"{len(skipped)} skipped, in {time.monotonic() - started:.0f} s")
    if failures or len(passed) + len(skipped) != len(names):
        log("failed: " + " ".join(n for n in names if n not in passed and n not in skipped))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
