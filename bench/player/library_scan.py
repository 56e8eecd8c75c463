#!/usr/bin/env python3
"""The media library's scan speed, run by hand:

    python3 bench/player/library_scan.py <build>/bin [--folders 2000] [--files 10] [--frames]

Makes FOLDERS folders of FILES tagged ".mp3" files each (ID3v2.3: title, artist, album, year,
style; a few hundred bytes of audio) in a temporary folder and scans them once with
library_scan.tb, which prints the files per second. --frames also times the frame of the
file list and search windows at 1280 x 800 on a private X server without a scan and while
the scan runs in its 4 ms slices.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(name, text):
    data = b"\0" + text.encode("latin-1")
    return name.encode() + len(data).to_bytes(4, "big") + b"\0\0" + data


def tag(number):
    body = b"".join([frame("TIT2", f"Song {number}"), frame("TPE1", f"Artist {number % 300}"),
                     frame("TALB", f"Album {number % 900}"), frame("TYER", str(1950 + number % 70)),
                     frame("TCON", f"({number % 148})")]) + b"\0" * 64
    size = len(body)
    return b"ID3\3\0\0" + bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127]) + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--folders", type=int, default=2000)
    parser.add_argument("--files", type=int, default=10)
    parser.add_argument("--frames", action="store_true")
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    try:
        root = os.path.join(work, "music")
        audio = b"\xff\xfb\x90\x00" + b"\0" * 400
        number = 0
        for folder in range(args.folders):
            path = os.path.join(root, f"group{folder // 50}", f"folder{folder}")
            os.makedirs(path)
            for _ in range(args.files):
                with open(os.path.join(path, f"track {number}.mp3"), "wb") as f:
                    f.write(tag(number) + audio)
                number += 1
        program_root = "C:" + root.replace("/", "\\") + "\\"
        env = dict(os.environ, tarskpath=os.path.join(args.bin, "..", "tests", "player", "tarskpath"), DISPLAY="")
        command = [os.path.join(args.bin, "tarsk"), "run", os.path.join(HERE, "library_scan.tb")]
        subprocess.run(command + [f"{program_root} scan -"], env=env, check=True)
        if args.frames:
            env.pop("DISPLAY")
            subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24"] + command +
                           [f"{program_root} frames {args.bin}"], env=env, check=True)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
