# SPDX-License-Identifier: MIT
"""One boot of the emulated board: QEMU with the PL011 on a peer and the
console on the mini UART, whose "@@" lines carry the results back."""

import base64
import ctypes
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from peer import Peer
from qmp import Monitor
from watchdog import FreezeWatch

BOOT_LIMIT_S = 120  # wall time of one boot, whatever happens inside (a frozen one ends sooner)
KERNEL_ARGS = ("console=ttyS1,115200 quiet loglevel=1 cryptomgr.notests rdinit=/init "
               "panic=-1 hwbscenario={scenario}")
# Result lines whose value is a file's bytes in base64.
FILE_TAGS = ("stdout", "stderr", "samples", "sampler-err", "cpuinfo")


def die_with_parent():
    """In the child: QEMU ends with this runner, however the runner ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 9)


class Boot:
    board = "emulated"  # whose expectations of bus_checks apply

    def __init__(self, qemu_base, profile, scenario, peer_mode, append_extra, devices, files):
        """profile: the board (profiles.py); devices: the bus devices of this
        boot, whose images go into the directory files (kept for the checks
        after power-off)."""
        self.profile = profile
        self.scenario = scenario
        self.peer = Peer(peer_mode)
        self.devices = {d.name: d for d in devices}
        self.files = files
        self.results = {}
        self.times = {}  # host seconds since QEMU started, per result line
        self.console = bytearray()
        self.timed_out = False
        self.frozen = False
        self.least_cpu = None
        self.qemu_base = qemu_base
        self.append = KERNEL_ARGS.format(scenario=scenario) + profile.kernel_args + append_extra

    def run(self):
        # Sockets in a short directory of their own: a socket path has room
        # for about 100 bytes only.
        sockets = tempfile.mkdtemp(prefix="hwb-")
        uart_path = os.path.join(sockets, "pl011")
        console_path = os.path.join(sockets, "console")
        monitor_path = os.path.join(sockets, "monitor")
        listeners = []
        for path in (uart_path, console_path, monitor_path):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.bind(path)
            s.listen(1)
            s.settimeout(20)
            listeners.append(s)
        cmd = self.qemu_base + ["-append", self.append,
                                "-serial", f"unix:{uart_path}", "-serial", f"unix:{console_path}",
                                "-S", "-chardev", f"socket,id=monitor,path={monitor_path}",
                                "-mon", "chardev=monitor,mode=control"]
        for device in self.devices.values():
            cmd += device.options(self.files)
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
            monitor, _ = listeners[2].accept()
        except socket.timeout:
            qemu.kill()
            out = qemu.communicate()[0].decode(errors="replace")
            raise RuntimeError(f"QEMU did not connect its serial ports and monitor: {out}")
        try:
            with monitor:
                monitor.settimeout(20)
                control = Monitor(monitor)
                for device in self.devices.values():
                    for command, arguments in device.monitor():
                        control.execute(command, arguments)
                control.execute("cont")
        except (OSError, RuntimeError) as e:
            qemu.kill()
            out = qemu.communicate()[0].decode(errors="replace")
            raise RuntimeError(f"{e}; QEMU: {out}")
        self.peer.conn = uart
        threading.Thread(target=self.read_uart, args=(uart,), daemon=True).start()
        deadline = started + BOOT_LIMIT_S
        console.settimeout(0.25)
        pending = b""
        watchdog = FreezeWatch(qemu.pid, time.monotonic())
        while True:
            now = time.monotonic()
            if now > deadline:
                self.timed_out = True
                break
            if watchdog.frozen(now):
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
        self.least_cpu = watchdog.least_cpu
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
        if tag in FILE_TAGS:
            value = base64.b64decode(value).decode(errors="replace")
        self.results[tag] = value
