# SPDX-License-Identifier: MIT
"""The QEMU monitor's machine protocol (QMP), on a socket that QEMU connects
to: settings that must come after the machine reset, then the start of the
guest, which QEMU holds back with -S until then."""

import json


class Monitor:
    def __init__(self, conn):
        self.file = conn.makefile("rw", encoding="utf-8", newline="\n")
        self.answer()  # the greeting
        self.execute("qmp_capabilities")

    def answer(self):
        """The next reply; events on the way are skipped."""
        while True:
            line = self.file.readline()
            if not line:
                raise RuntimeError("the QEMU monitor closed")
            reply = json.loads(line)
            if "event" not in reply:
                return reply

    def execute(self, command, arguments=None):
        request = {"execute": command}
        if arguments is not None:
            request["arguments"] = arguments
        self.file.write(json.dumps(request) + "\n")
        self.file.flush()
        reply = self.answer()
        if "error" in reply:
            raise RuntimeError(f"QEMU monitor: {command} {arguments}: {reply['error']}")
        return reply.get("return")
