#!/usr/bin/env python3
"""kestrova.cfg and winmem.dat as the player writes and reads them."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

BIN = sys.argv.pop(1)
PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs", "config_files.tb")

KEYS = ["Hide clouds", "Opaque windows", "Run in ms window", "Open webcam window at bootup"] + [
    f"Default search window {kind} filetype setting" for kind in ("music", "mod", "text", "image", "video", "3d")
] + ["Default search window reverse list setting"]


def config_file(values):
    return "".join(f"{key}={value}\r\n" for key, value in zip(KEYS, values)).encode()


class ConfigFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.cfg = os.path.join(self.folder.name, "kestrova.cfg")

    def run_program(self, command):
        result = subprocess.run([os.path.join(BIN, "tarsk"), "run", "--debug", PROGRAM, self.folder.name + " " + command],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def test_written_lines(self):
        defaults = ["False", "False", "False", "True", "True", "True", "True", "True", "True", "True", "False"]
        changed = ["True", "True", "True", "False", "True", "False", "True", "True", "False", "True", "True"]
        for command, values in (("defaults", defaults), ("changed", changed)):
            with self.subTest(command):
                self.run_program(command)
                with open(self.cfg, "rb") as f:
                    self.assertEqual(f.read(), config_file(values))

    def test_reader(self):
        cases = [
            # no file: the defaults
            (None, ["0 0.8 0 1", "1 1 1 1 1 1 0"]),
            # what the program writes with every setting changed; the window line is not taken back
            (config_file(["True", "True", "True", "False", "False", "False", "False", "False", "False", "False", "True"]),
             ["1 1.0 0 0", "0 0 0 0 0 0 1"]),
            (b"Opaque windows=False\r\n", ["0 0.8 0 1", "1 1 1 1 1 1 0"]),
            (b"OPAQUE WINDOWS=TRUE\nhide clouds=tRuE\n", ["1 1.0 0 1", "1 1 1 1 1 1 0"]),
            (b"Run in ms window=True\r\n'Run in ms window=True\r\n", ["0 0.8 1 1", "1 1 1 1 1 1 0"]),
            # lines without "=", with "=" first or last, unknown keys: skipped
            (b"Hide clouds\r\n=True\r\nHide clouds=\r\nVolume=True\r\nDefault search window 3d filetype setting=no\r\n",
             ["0 0.8 0 1", "1 1 1 1 1 0 0"]),
        ]
        for content, expected in cases:
            with self.subTest(content=content):
                if os.path.exists(self.cfg):
                    os.remove(self.cfg)
                if content is not None:
                    with open(self.cfg, "wb") as f:
                        f.write(content)
                self.assertEqual(self.run_program("read"), expected)

    def test_remembered_windows_round_trip(self):
        lines = self.run_program("windows")
        self.assertEqual(lines, ["written 0", "multimedia file list|1|-120.5|33.0|0.25", "clock|0|600.0|-400.0|-50000.0"])
        with open(os.path.join(self.folder.name, "winmem.dat"), "rb") as f:
            data = f.read()
        record = lambda text: struct.pack("<i", len(text)) + text
        self.assertEqual(data, b"multimedia file list\r\n" + record(b"1") + record(b"-120.5") + record(b"33.0") + record(b"0.25") +
                         b"clock\r\n" + record(b"0") + record(b"600.0") + record(b"-400.0") + record(b"-50000.0"))


if __name__ == "__main__":
    unittest.main()
