# SPDX-License-Identifier: MIT
"""The far end of the board's PL011."""

import threading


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
