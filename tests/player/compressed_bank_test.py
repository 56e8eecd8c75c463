#!/usr/bin/env python3
"""The player's compressed bank and saved-data header against Python's zlib."""
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

BIN = sys.argv.pop(1)
PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs", "compressed_bank.tb")
MARKER = 10101982


def run(*args):
    result = subprocess.run([os.path.join(BIN, "tarsk"), "run", "--debug", PROGRAM, *args],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"status {result.returncode}: {result.stderr}")
    return result.stdout.strip()


def bank(plain, level=6, marker=MARKER, stated=None):
    stream = zlib.compress(plain, level)
    return stream + struct.pack("<ii", marker, len(plain) if stated is None else stated)


class CompressedBank(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name, content=None):
        path = os.path.join(self.folder.name, name)
        if content is not None:
            with open(path, "wb") as out:
                out.write(content)
        return path

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_packs_what_python_unpacks(self):
        plain = bytes(random.Random(1).randrange(0, 16) for _ in range(100000))
        self.assertTrue(run("pack", self.path("in", plain), self.path("out")).startswith("bank "))
        packed = self.read("out")
        marker, size = struct.unpack("<ii", packed[-8:])
        self.assertEqual((marker, size), (MARKER, len(plain)))
        self.assertEqual(packed[:2], b"\x78\xda")  # level 9
        self.assertEqual(zlib.decompress(packed[:-8]), plain)

    def test_unpacks_what_python_packs(self):
        plain = os.urandom(3000) + b"kestrova" * 5000
        self.assertEqual(run("unpack", self.path("in", bank(plain)), self.path("out")), f"bank {len(plain)}")
        self.assertEqual(self.read("out"), plain)

    def test_result_codes(self):
        plain = b"some text " * 100
        cases = [
            ("pack", b"", "0"),                                          # an empty bank
            ("unpack", b"", "-50"),                                      # an empty bank
            ("unpack", None, "-50"),                                     # no bank at all
            ("unpack", zlib.compress(plain), "-50"),                     # no marker
            ("unpack", bank(plain, marker=MARKER + 1), "-50"),           # a wrong marker
            ("unpack", bank(plain, stated=0x7FFFFFF0), "-4"),            # more than it may allocate
            ("unpack", bank(plain, stated=-1), "-50"),                   # a negative size
            ("unpack", bank(plain, stated=10), "-5"),                    # a size too small: zlib's code
            ("unpack", bank(plain, stated=len(plain) + 1), "-3"),        # a size too large
            ("unpack", b"\x78\x9c garbage!" + struct.pack("<ii", MARKER, 50), "-3"),
        ]
        for command, content, expected in cases:
            with self.subTest(command=command, content=content[:12] if content else content):
                source = self.path("case", content) if content is not None else self.path("missing")
                self.assertEqual(run(command, source, self.path("out")), expected)

    def test_damaged_records_are_skipped(self):
        def record(plain, length=None):
            packed = bank(plain)
            return struct.pack("<i", len(packed) if length is None else length) + packed

        texts = b"firstsecond"
        locale = record(b"author") + record(struct.pack("<ii", 0, 5)) + record(texts)
        cases = [
            (locale, "1 first"),
            (struct.pack("<i", 0x7FFFFFF0) + locale[4:], "0"),  # a first record far past the end
            (locale[:-3], "0"),                                  # the last record cut short
        ]
        for content, expected in cases:
            with self.subTest(content=content[:4]):
                self.path("case.loc", content)
                self.assertEqual(run("locale", self.path("case")), expected)

        records = record(b"a" * 10) + record(b"b") + record(b"c")
        offsets = [0, len(record(b"a" * 10)), len(record(b"a" * 10)) + len(record(b"b"))]
        damaged = [
            (records, 3, str(offsets[2])),
            (records, 4, "-1"),                                             # beyond the last record
            (struct.pack("<i", -8) + records[4:], 3, "-1"),                 # a negative length
            (struct.pack("<i", 0x7FFFFFFC) + records[4:], 2, "-1"),         # a length past the end
        ]
        for content, number, expected in damaged:
            with self.subTest(number=number, content=content[:4]):
                self.assertEqual(run("record", self.path("records", content), str(number)), expected)

    def test_saved_data_header(self):
        self.assertEqual(run("header", self.path("header")), "2.251")
        self.assertEqual(self.read("header"), b"KVRA" + struct.pack("<hh", 2, 251))
        self.assertEqual(run("check", self.path("good", b"KVRA\x01\x00\x00\x00rest")), "1")
        self.assertEqual(run("check", self.path("bad", b"KVRB\x02\x00\xfb\x00")), "0")


if __name__ == "__main__":
    unittest.main()
