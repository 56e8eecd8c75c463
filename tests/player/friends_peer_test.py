#!/usr/bin/env python3
"""One player listening on 127.0.0.1 against peers written here: a friend speaking every
record type, then hostile connections (random bytes, a record cut short, one too large, a
header that lies, unknown and too short records, a flood, 500 connections at once). The
player stays up with its memory bounded, each bad connection ends, and afterwards a friend
still gets through the handshake. One start-up; the checks follow each other."""
import os
import random
import socket
import struct
import sys
import tempfile
import threading
import time
import unittest
import zlib

from friends_support import MARKER, SCALE, Player, free_port, hello, read_record, wait_for, wire

BIN = sys.argv.pop(1)
FRIEND, STRANGER = "127.0.0.7", "127.0.0.9"


def friend_file(*friends):
    plain = b"".join(b"".join(t.encode() + b"\0" for t in f[:3]) + struct.pack("<4i", *f[3:]) for f in friends)
    return zlib.compress(plain) + struct.pack("<ii", MARKER, len(plain))


def process_tree_rss(pid):
    """Resident kilobytes of the process and its children."""
    total = 0
    for task in [pid] + children(pid):
        try:
            with open(f"/proc/{task}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def children(pid):
    found = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            for child in f.read().split():
                found += [int(child)] + children(int(child))
    except FileNotFoundError:
        pass
    return found


class PeerAgainstPlayer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.port = free_port()
        cls.player = Player(cls.folder.name, "player", BIN, "127.0.0.1", cls.port)
        with open(os.path.join(cls.player.data, "Kestrova", "friend_list.dat"), "wb") as f:
            f.write(friend_file((FRIEND, "peer", "pw", 1, 0, 0, 2)))
        try:
            cls.player.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.player.close()
        cls.folder.cleanup()

    def connect(self, source=FRIEND):
        connection = socket.create_connection(("127.0.0.1", self.port), source_address=(source, 0))
        self.player.wait_line(f"Incoming connection from ip addresss {source}")
        return connection

    def handshake(self):
        """A friend's hello and password, as a caller sends them; the connection accepted."""
        peer = self.connect()
        peer.sendall(hello(chat=1))
        self.assertEqual(read_record(peer), (2, bytes([1, 0, 0, 0, 1]) + bytes(26)))
        peer.sendall(wire(3, b"pw"))
        self.assertEqual(read_record(peer), (10, b""))
        return peer

    def ended(self, peer, seconds=30):
        peer.settimeout(seconds * SCALE)
        try:
            while peer.recv(65536):
                pass
        except (ConnectionResetError, socket.timeout):
            return False
        return True

    def test_records_then_hostile_peers(self):
        player = self.player
        pid = player.process.pid
        baseline = process_tree_rss(pid)

        # Every record type from a friend.
        peer = self.handshake()
        peer.sendall(wire(11, b"a line"))
        peer.sendall(wire(12, bytes(3200)))
        peer.sendall(wire(2, bytes([1, 0, 0, 0, 0]) + bytes(26)))
        peer.sendall(wire(10))
        peer.sendall(wire(5))
        player.wait_line(f"Link disconnected with {FRIEND}")
        self.assertTrue(self.ended(peer))
        peer.close()
        peer = self.handshake()
        peer.sendall(wire(4))
        player.wait_line("Password refused - connection lost")
        self.assertTrue(self.ended(peer))
        peer.close()
        peer = self.connect()
        peer.sendall(hello(chat=1))
        read_record(peer)
        peer.sendall(wire(3, b"wrong"))
        self.assertEqual(read_record(peer), (4, b""))
        self.assertTrue(self.ended(peer))
        peer.close()

        # Hostile connections, each ended by the player.
        rng = random.Random(46)
        length = struct.pack("<I", 100)[:3]
        cases = {
            "random bytes": bytes(rng.randrange(256) for _ in range(4096)),
            "header that lies": length + bytes([0]) + bytes(96),
            "too large": struct.pack("<I", 200000)[:3] + bytes([0xA5 ^ 0x40 ^ 0x0D ^ 0x03]) + bytes(64),
            "unknown type": wire(99, b"xyz"),
            "hello cut short": wire(1, b"\1"),
            "record cut short": length + bytes([0xA5 ^ length[0] ^ length[1] ^ length[2], 11]) + b"half",
        }
        for name, data in cases.items():
            with self.subTest(name):
                peer = self.connect()
                peer.sendall(hello(chat=1))
                read_record(peer)
                peer.sendall(data)
                self.assertTrue(self.ended(peer), name)
                peer.close()
                self.assertIsNone(player.process.poll(), player.errors())

        # A flood of chat lines: the peer is held back, the player's memory stays bounded.
        peak = [baseline]
        sampling = threading.Event()

        def sample():
            while not sampling.is_set():
                peak[0] = max(peak[0], process_tree_rss(pid))
                time.sleep(0.1)
        sampler = threading.Thread(target=sample)
        sampler.start()
        try:
            peer = self.handshake()
            peer.settimeout(5)
            line = wire(11, b"flood " * 150)
            sent, deadline = 0, time.monotonic() + 20
            try:
                while time.monotonic() < deadline:
                    peer.sendall(line)
                    sent += len(line)
            except socket.timeout:
                pass
            peer.close()
            player.wait_line(f"Connection lost with ip address {FRIEND}", 120)

            # 500 connections from a stranger at once.
            crowd = []
            for _ in range(500):
                try:
                    crowd.append(socket.create_connection(("127.0.0.1", self.port), source_address=(STRANGER, 0), timeout=5))
                except OSError:
                    pass
            time.sleep(5 * SCALE)
            self.assertIsNone(player.process.poll(), player.errors())
            for connection in crowd:
                connection.close()
            time.sleep(5 * SCALE)
        finally:
            sampling.set()
            sampler.join()
        print(f"resident memory: {baseline} kB after start-up, peak {peak[0]} kB; flood sent {sent} bytes", file=sys.stderr)
        self.assertLess(peak[0] - baseline, 400 * 1024)

        # The frames still go on: a friend gets through the handshake.
        peer = self.handshake()
        peer.close()
        self.assertIsNone(player.process.poll(), player.errors())


if __name__ == "__main__":
    unittest.main(verbosity=2)
