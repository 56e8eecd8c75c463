#!/usr/bin/env python3
"""The player's update notice against the recorded-page web server: a newer version, the
same version and a reply of 100 bytes or more give their texts; Escape then ends it
cleanly. Runs under an X server (DISPLAY) with the program's sources under --debug."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

BIN = sys.argv.pop(1)
HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = os.path.join(HERE, "..", "..", "app", "kestrova", "main.tb")
TEXTS = os.path.join(HERE, "..", "..", "app", "kestrova", "assets", "english.txt")


def text(number):
    with open(TEXTS, encoding="latin-1") as texts:
        for line in texts:
            if line.startswith(f"{number}\t"):
                return line.rstrip("\n").split("\t", 1)[1]
    return ""


# Limits scale with the test run's factor for busy machines (tests/support/waiting.h).
SCALE = max(1.0, float(os.environ.get("TARSK_TEST_TIME_SCALE", "1")))


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds * SCALE
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class UpdateNotice(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.pages = os.path.join(self.folder.name, "pages")
        os.makedirs(self.pages)
        self.log = os.path.join(self.folder.name, "requests.log")
        self.server = subprocess.Popen([sys.executable, os.path.join(HERE, "web_server.py"), "--root", self.pages, "--log", self.log],
                                       stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.terminate)
        self.port = int(self.server.stdout.readline().split()[1])

    def run_player(self, reply):
        with open(os.path.join(self.pages, "version.txt"), "wb") as page:
            page.write(reply)
        home = os.path.join(self.folder.name, "home")
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), TARSK_VIRTUAL_CLOCK_MS="16",
                           KESTROVA_HOSTS=f"www.kestrova.com=127.0.0.1:{self.port}")
        out, err = os.path.join(self.folder.name, "out.txt"), os.path.join(self.folder.name, "err.txt")
        with open(out, "w") as output, open(err, "w") as errors:
            player = subprocess.Popen([os.path.join(BIN, "tarsk"), "run", "--debug", MAIN], stdout=output, stderr=errors,
                                      env=environment)
        lines = lambda: open(out).read().splitlines()
        try:
            self.assertTrue(wait_for(lambda: lines() or player.poll() is not None, 120))
            self.assertIsNone(player.poll(), open(err).read())
            # Escape is held until the program has ended (there is no window manager to give
            # the window the keyboard, once it shows).
            search = ["xdotool", "search", "--onlyvisible", "--name", "^Kestrova Player$"]
            self.assertTrue(wait_for(lambda: subprocess.run(search, capture_output=True).returncode == 0, 60),
                            "the player's window did not show")
            subprocess.run(search + ["windowfocus", "--sync"])
            subprocess.run(["xdotool", "keydown", "Escape"])
            status = player.wait(60 * SCALE)
            subprocess.run(["xdotool", "keyup", "Escape"])
            self.assertEqual(status, 0, open(err).read())
            return lines()
        finally:
            if player.poll() is None:
                player.kill()
                player.wait()

    def test_replies(self):
        cases = [
            (b"2.3", [text(74) + "2.3" + text(75)]),
            (b"2.251", [text(76)]),
            (b"<html>" + b"x" * 94, [text(77)]),
        ]
        for reply, expected in cases:
            with self.subTest(reply=reply[:8]):
                self.assertEqual(self.run_player(reply), expected)
        with open(self.log) as log:
            requests = log.read().splitlines()
        self.assertEqual(len(requests), len(cases))
        for request in requests:
            self.assertRegex(request, r"^GET www\.kestrova\.com(:\d+)? /version\.txt$")


if __name__ == "__main__":
    unittest.main()
