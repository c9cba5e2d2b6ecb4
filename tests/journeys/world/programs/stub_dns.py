#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A DNS server on 127.0.0.1 (UDP) for the accelerator's journeys, speaking the world's line
protocol: "READY <port>" once it listens, "REQUEST <json>" for each question before its answer,
"SYNC <n>" on standard input answered with "SYNCED <n>"; it ends on SIGTERM and when its
standard input ends.

    stub_dns.py <names.json>

names.json: {"name": "address"}: an A question for a listed name gets that IPv4 address, any
other question NXDOMAIN (a listed name asked for another type: no answer, no error)."""

import json
import signal
import socket
import struct
import sys
import threading

lock = threading.Lock()


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def question(packet):
    """(id, flags, name, type, the question's bytes) of a query, or None."""
    if len(packet) < 12:
        return None
    ident, flags, count = struct.unpack("!HHH", packet[:6])
    if count != 1:
        return None
    labels, at = [], 12
    while at < len(packet) and packet[at] != 0:
        length = packet[at]
        if length > 63 or at + 1 + length > len(packet):
            return None
        labels.append(packet[at + 1:at + 1 + length].decode("ascii", "replace"))
        at += 1 + length
    end = at + 5
    if end > len(packet):
        return None
    kind = struct.unpack("!H", packet[at + 1:at + 3])[0]
    return ident, flags, ".".join(labels).lower(), kind, packet[12:end]


def answer(packet, names):
    asked = question(packet)
    if asked is None:
        return None, None
    ident, flags, name, kind, raw = asked
    address = names.get(name)
    found = address is not None
    rcode = 0 if found else 3
    records = b""
    if found and kind == 1:
        records = b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4) + socket.inet_aton(address)
    header = struct.pack("!HHHHHH", ident, 0x8000 | (flags & 0x0100) | 0x0080 | rcode, 1,
                         1 if records else 0, 0, 0)
    return header + raw + records, {"name": name, "type": kind, "answered": address if records else None}


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        names = {k.lower(): v for k, v in json.load(file).items()}
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())

    def commands():
        for line in sys.stdin:
            verb, _, rest = line.strip().partition(" ")
            if verb == "SYNC":
                say(f"SYNCED {rest}")
        done.set()

    def serve():
        while True:
            packet, peer = server.recvfrom(4096)
            reply, read = answer(packet, names)
            if reply is None:
                continue
            say("REQUEST " + json.dumps({"method": "QUERY", "path": read["name"], "headers": [], "body": "",
                                         "read": read}))
            server.sendto(reply, peer)

    threading.Thread(target=commands, daemon=True).start()
    threading.Thread(target=serve, daemon=True).start()
    say(f"READY {server.getsockname()[1]}")
    done.wait()


if __name__ == "__main__":
    main()
