#!/usr/bin/env python3
"""Hostile peers against a program serving friends' connections through the helper library:
every bad connection ends, good ones keep being served, memory stays bounded."""
import os
import random
import selectors
import socket
import subprocess
import sys
import threading
import time
import unittest

HOST_PROGRAM = sys.argv.pop(1)
SCALE = max(1.0, float(os.environ.get("TARSK_TEST_TIME_SCALE", "1")))
LARGEST = 131068
STALL_SECONDS = 10  # a record begun and not continued ends the connection
MEMORY_LIMIT_MIB = 120  # a sanitizer build's included, its quarantine of freed memory kept small


def header(length, check_ok=True):
    head = bytes([length & 255, length >> 8 & 255, length >> 16 & 255])
    check = 0xA5 ^ head[0] ^ head[1] ^ head[2]
    return head + bytes([check if check_ok else check ^ 0x40])


def record(kind, payload=b""):
    return header(5 + len(payload)) + bytes([kind]) + payload


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def wait_ended(sockets, seconds):
    """The sockets among `sockets` the other side has not ended within `seconds`."""
    selector = selectors.DefaultSelector()
    for sock in sockets:
        sock.setblocking(False)
        selector.register(sock, selectors.EVENT_READ)
    open_ones = set(sockets)
    deadline = time.monotonic() + seconds
    while open_ones and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=0.2):
            try:
                if key.fileobj.recv(65536):
                    continue
            except BlockingIOError:
                continue
            except ConnectionError:
                pass
            selector.unregister(key.fileobj)
            open_ones.discard(key.fileobj)
    selector.close()
    return open_ones


class Host:
    def __init__(self):
        self.port = free_port()
        env = dict(os.environ, KESTROVA_LISTEN=f"127.0.0.1:{self.port}")
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16"
        self.process = subprocess.Popen([HOST_PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.lines = []
        self.ready = threading.Event()
        threading.Thread(target=self._collect, daemon=True).start()
        if not self.ready.wait(30 * SCALE):
            raise RuntimeError("the host program did not start listening")

    def _collect(self):
        for line in self.process.stdout:
            self.lines.append(line.decode().strip())
            if line.startswith(b"listening"):
                self.ready.set()

    def peak_mib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0

    def stop(self):
        self.process.stdin.close()
        return self.process.wait(timeout=60 * SCALE)


class SocketPeers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = Host()

    @classmethod
    def tearDownClass(cls):
        peak = cls.host.peak_mib()
        print(f"host peak memory: {peak:.1f} MiB", file=sys.stderr)
        assert cls.host.stop() == 0, "the host program did not end cleanly"
        assert peak < MEMORY_LIMIT_MIB, f"peak memory {peak:.1f} MiB"

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.host.port), timeout=30 * SCALE)
        self.addCleanup(sock.close)
        return sock

    def assertServed(self):
        """The host is up and a new connection is still served."""
        self.assertIsNone(self.host.process.poll(), "the host program ended")
        sock = self.connect()
        chat = record(11, b"still there?")
        sock.sendall(chat)
        self.assertEqual(read_exactly(sock, len(chat)), chat)

    def test_every_record_type_comes_back_whole(self):
        sock = self.connect()
        records = [record(1, (1234).to_bytes(4, "little") + bytes([1, 1, 0, 0, 1])), record(2, bytes([1, 0, 0, 0, 1]) + bytes(26)),
                   record(3, b"Xy12ab9Q0z"), record(4), record(5), record(10), record(11, b"hello \xe9"),
                   record(12, random.Random(1).randbytes(LARGEST - 5))]
        sock.sendall(b"".join(records))
        for sent in records:
            self.assertEqual(read_exactly(sock, len(sent)), sent)

    def test_bad_streams_end_their_connection(self):
        noise = random.Random(46)
        cases = {
            "random bytes": noise.randbytes(4096),
            "check byte wrong": header(50, check_ok=False) + bytes(46),
            "shorter than a type": header(4),
            "larger than a record bank": header(LARGEST + 1) + bytes(1000),
            "largest length, wrong check": header(LARGEST, check_ok=False),
            "good record, then a lie": record(11, b"fine") + header(9, check_ok=False) + bytes(5),
            "truncated and silent": header(100) + bytes([11]) + bytes(20),
            "header cut short": header(100)[:2],
        }
        bystander = self.connect()
        sockets = {}
        for what, data in cases.items():
            sockets[what] = self.connect()
            sockets[what].sendall(data)
        left = wait_ended(list(sockets.values()), STALL_SECONDS * 2 * SCALE + 10)
        self.assertEqual([what for what, sock in sockets.items() if sock in left], [])
        hello = record(1, bytes(9))
        bystander.sendall(hello)
        self.assertEqual(read_exactly(bystander, len(hello)), hello, "a good connection beside them is still served")

    def test_a_flood_is_absorbed(self):
        for size in (5, 60000):
            with self.subTest(record_size=size):
                sock = self.connect()
                sock.setblocking(False)
                chunk = b"".join(record(12, bytes(size - 5)) for _ in range(max(1, 65536 // size)))
                sent, pending, until = 0, memoryview(chunk), time.monotonic() + 3
                while time.monotonic() < until:  # never reading what comes back
                    try:
                        written = sock.send(pending)
                    except BlockingIOError:
                        time.sleep(0.01)
                        continue
                    sent += written
                    pending = pending[written:] or memoryview(chunk)
                self.assertGreater(sent, 1 << 20)
                print(f"flood of {size}-byte records: {sent / (1 << 20):.1f} MiB in 3 s", file=sys.stderr)
                sock.close()
                self.assertServed()

    def test_five_hundred_lying_connections_all_end(self):
        sockets = []
        for _ in range(500):
            sock = socket.create_connection(("127.0.0.1", self.host.port), timeout=30 * SCALE)
            self.addCleanup(sock.close)
            try:
                sock.sendall(header(77, check_ok=False))
            except ConnectionError:
                pass  # turned away at once
            sockets.append(sock)
        self.assertEqual(len(wait_ended(sockets, 60 * SCALE)), 0, "connections left open")
        self.assertServed()


if __name__ == "__main__":
    unittest.main(verbosity=2)
