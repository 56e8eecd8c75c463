#!/usr/bin/env python3
"""Frame rate of the player as a person sees it, run by hand:

    python3 bench/player/player_frame_rate.py <build>/bin [--seconds N] [--sizes 1280x800,1920x1080]
                                              [--cases hidden,clouds,drag] [--shot FOLDER] [--program NAME]
                                              [--settle SECONDS] [--logs FOLDER]

Starts the player on a private X server (Xvfb) at each size with a private home, lets it
load and settle, then measures for N seconds (default 60): frames per second and the
longest frame from the runtime's frame log (TARSK_FRAME_LOG), and the process's CPU time
per frame (all its threads, the software rasteriser's included) from /proc. Cases: idle
with the clouds hidden, idle with the clouds shown, and a window dragged to and fro with
the clouds hidden. Prints one line per size and case. --program names another build of the
player in the folder, --shot keeps a picture of each case's last frame there, --logs each
case's frame log; --settle gives the seconds between the first frame and the measurement
(default 15).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def frame_times(log):
    try:
        with open(log) as lines:
            return [float(line) for line in lines if line.strip()]
    except FileNotFoundError:
        return []


def free_display():
    number = 90
    while os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def xdotool(display, *arguments):
    subprocess.run(["xdotool", *arguments], env={**os.environ, "DISPLAY": display}, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def measure(program, width, height, case, seconds, settle, shot_folder, log_folder):
    display = free_display()
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{width}x{height}x24", "-noreset"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = tempfile.mkdtemp(prefix="player_frame_rate.")
    try:
        time.sleep(1)
        data = os.path.join(home, ".local", "share")
        os.makedirs(os.path.join(data, "Kestrova"))
        with open(os.path.join(data, "Kestrova", "kestrova.cfg"), "w", newline="") as config:
            config.write(f"Hide clouds={'False' if case == 'clouds' else 'True'}\r\n")
        log = os.path.join(home, "frames.log")
        environment = {**os.environ, "DISPLAY": display, "HOME": home, "XDG_DATA_HOME": data,
                       "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                       "TARSK_FRAME_LOG": log, "KESTROVA_HOSTS": "www.kestrova.com=127.0.0.1:9", "WAYLAND_DISPLAY": ""}
        player = subprocess.Popen([program], env=environment, cwd=home,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 300
            while not frame_times(log) and time.monotonic() < deadline:
                time.sleep(0.5)
            time.sleep(settle)
            if case == "drag":
                # The message window's title bar along the bottom, pressed and moved to and fro.
                xdotool(display, "mousemove", str(width // 2 - 150), str(height - 38), "mousedown", "1")
            start_wall, start_cpu = time.monotonic(), cpu_seconds(player.pid)
            step = 0
            while time.monotonic() - start_wall < seconds:
                if case == "drag":
                    step += 1
                    xdotool(display, "mousemove", str(width // 2 - 150 - 10 * (step % 20)), str(height - 38 - 5 * (step % 20)))
                    time.sleep(0.1)
                else:
                    time.sleep(0.5)
            end_wall, end_cpu = time.monotonic(), cpu_seconds(player.pid)
            if case == "drag":
                xdotool(display, "mouseup", "1")
            if shot_folder:
                picture = os.path.join(shot_folder, f"player_{width}x{height}_{case}.png")
                dump = os.path.join(home, "shot.xwd")
                subprocess.run(["xwd", "-root", "-display", display, "-out", dump], check=False)
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", dump, picture], check=False)
        finally:
            player.send_signal(signal.SIGKILL)
            player.wait()
        if log_folder:
            shutil.copy(log, os.path.join(log_folder, f"player_{width}x{height}_{case}.log"))
        times = [t for t in frame_times(log) if start_wall * 1000 <= t <= end_wall * 1000]
        if len(times) < 2:
            return f"{width}x{height} {case}: fewer than two frames measured"
        frames = len(times) - 1
        span = (times[-1] - times[0]) / 1000
        longest = max(b - a for a, b in zip(times, times[1:]))
        return (f"{width}x{height} {case:7s}: {frames / span:6.1f} fps, {1000 * (end_cpu - start_cpu) / frames:6.1f} ms CPU "
                f"per frame, longest frame {longest:6.1f} ms ({frames} frames in {span:.1f} s)")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binaries")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--sizes", default="1280x800,1920x1080")
    parser.add_argument("--cases", default="hidden,clouds,drag")
    parser.add_argument("--shot", default="")
    parser.add_argument("--program", default="kestrova")
    parser.add_argument("--settle", type=float, default=15)
    parser.add_argument("--logs", default="")
    arguments = parser.parse_args()
    program = os.path.join(os.path.abspath(arguments.binaries), arguments.program)
    for size in arguments.sizes.split(","):
        width, height = (int(n) for n in size.split("x"))
        for case in arguments.cases.split(","):
            print(measure(program, width, height, case, arguments.seconds, arguments.settle, arguments.shot,
                          arguments.logs), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
