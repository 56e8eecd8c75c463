#!/usr/bin/env python3
"""The friends' data through Basic programs on the player's sources: friend_list.dat read
by our own reader, generated passwords, and the helper library's sockets from a program."""
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from friends_support import MARKER, read_friend_file

BIN = sys.argv.pop(1)
PROGRAMS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs")


def run(program, argument, env=None):
    result = subprocess.run([os.path.join(BIN, "tarsk"), "run", "--debug", os.path.join(PROGRAMS, program), argument],
                            capture_output=True, timeout=120, env=env)
    if result.returncode != 0:
        raise AssertionError(f"status {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode("latin-1").splitlines()


def compressed(plain):
    return zlib.compress(plain) + struct.pack("<ii", MARKER, len(plain))


def friend_entry(address, name, password, *numbers):
    return b"".join(t.encode("latin-1") + b"\0" for t in (address, name, password)) + struct.pack("<4i", *numbers)


class FriendList(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.file = os.path.join(self.folder.name, "friend_list.dat")

    def program(self, command):
        return run("friend_list.tb", f"{self.folder.name} {command}")

    def test_kept_friends_are_written_and_read_back_without_temporary_ones(self):
        self.program("save")
        saved = [("127.0.0.2", "Anna", "Xy12ab9Q0z", 1, 1, 0, 2), ("10.0.0.7", "Bob \xe9", "", 0, 0, 1, 1)]
        self.assertEqual(read_friend_file(self.file), saved)
        self.assertEqual(self.program("load"), ["|".join(str(v) for v in friend) for friend in saved])

    def test_only_temporary_friends_leave_no_file(self):
        with open(self.file, "wb") as f:
            f.write(compressed(friend_entry("1.2.3.4", "old", "", 1, 0, 0, 0)))
        self.program("temporary")
        self.assertFalse(os.path.exists(self.file))

    def test_a_damaged_file_gives_the_friends_before_the_damage(self):
        good = friend_entry("1.2.3.4", "first", "pw", 1, 0, 0, 2)
        cases = {
            "entry cut in its numbers": compressed(good + friend_entry("5.6.7.8", "second", "", 0, 1, 0, 0)[:-3]),
            "text without its zero": compressed(good + b"5.6.7.8\0second"),
            "not compressed": good,
            "compressed stream cut short": compressed(good * 40)[:30],
            "empty": b"",
        }
        for what, data in cases.items():
            with self.subTest(what):
                with open(self.file, "wb") as f:
                    f.write(data)
                lines = self.program("load")
                expected = ["1.2.3.4|first|pw|1|0|0|2"] if what in ("entry cut in its numbers", "text without its zero") else []
                self.assertEqual(lines, expected)

    def test_generated_passwords(self):
        words = self.program("passgen")
        self.assertEqual(len(words), 300)
        for word in words:
            self.assertRegex(word, r"^[0-9A-Za-z]{10}$")
        letters = "".join(words)
        digits = sum(c.isdigit() for c in letters)
        lower = sum(c.islower() for c in letters)
        self.assertTrue(0.4 < digits / len(letters) < 0.6, digits)
        self.assertTrue(0.4 < lower / (len(letters) - digits) < 0.6, lower)
        self.assertEqual(len(set(words)), len(words))


class SocketsFromAProgram(unittest.TestCase):
    def test_records_both_ways_and_the_loss(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        env = dict(os.environ, KESTROVA_LISTEN=f"127.0.0.1:{port}")
        self.assertEqual(run("socket_records.tb", "", env), [
            "connected",
            "incoming from 127.0.0.1",
            "record 14 14 type 1: 57 48 0 0 1 1 0 0 1",
            "record 13 13 type 11: 104 105 32 116 104 101 114 101",
            "lost",
        ])


if __name__ == "__main__":
    unittest.main(verbosity=2)
