#!/usr/bin/env python3
"""english.loc and kestrova.dat read back by the player's own functions."""
import os
import re
import subprocess
import sys
import unittest

BIN = sys.argv.pop(1)
PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs", "assets_readback.tb")


class Assets(unittest.TestCase):
    def test_texts_and_scene_records_read_back(self):
        result = subprocess.run([os.path.join(BIN, "tarsk"), "run", "--debug", PROGRAM, BIN],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        fonts = [line for line in lines if line.startswith("font ")]
        self.assertEqual(len(fonts), 2, result.stdout)
        for font in fonts:
            self.assertRegex(font, r"^font 256x\d+ 1 @ height 1[5-9]$")
        self.assertEqual([line for line in lines if not line.startswith("font ")], [
            "loaded 1",
            "author Kestrova English texts",
            "text 4: Kestrova Player is already running on this desktop.",
            "text 76: Kestrova is up to date.",
            "text 2: []",
            "text 9999: []",
            "missing language 0, text 4 still: Kestrova Player is already running on this desktop.",
            "cloud 131072",
            "logo 919x915",
            "records 19",
        ])


if __name__ == "__main__":
    unittest.main()
