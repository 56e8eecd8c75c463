#!/usr/bin/env python3
"""Frame rate of a video playing in the player, against the ffmpeg tool decoding it alone,
run by hand:

    python3 bench/player/video_frame_rate.py <build>/bin CLIP [--size 1280x800] [--seconds N] [--settle S]

The clip is repeated five times into a longer one (its stream copied, so the decoding work
is the same). The player opens it from its command line on a private X server at the size
given; after the settle time (default 20 s after its first frame) the player's frames per
second (from the runtime's frame log, TARSK_FRAME_LOG) and its CPU time (all threads, the
video library's and the software rasteriser's included, from /proc) are measured for N
seconds (default 20). Then the ffmpeg tool decodes the same clip to nothing and its CPU time
per decoded frame is measured. Prints both and the ratio of CPU time per second of video.
"""
import argparse
import os
import resource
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


def clip_rate(clip):
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate",
                            "-of", "csv=p=0", clip], capture_output=True, text=True, check=True).stdout.strip()
    top, bottom = probe.split("/")
    return float(top) / float(bottom)


def player_run(program, clip, width, height, seconds, settle, home):
    display = free_display()
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{width}x{height}x24", "-noreset"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        data = os.path.join(home, ".local", "share")
        os.makedirs(os.path.join(data, "Kestrova"), exist_ok=True)
        with open(os.path.join(data, "Kestrova", "kestrova.cfg"), "w", newline="") as config:
            config.write("Hide clouds=True\r\n")
        log = os.path.join(home, "frames.log")
        environment = {**os.environ, "DISPLAY": display, "HOME": home, "XDG_DATA_HOME": data,
                       "TARSK_FRAME_LOG": log, "TARSK_AUDIO_OUTPUT": "null", "WAYLAND_DISPLAY": ""}
        player = subprocess.Popen([program, clip], env=environment, cwd=home,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 300
            while not frame_times(log) and time.monotonic() < deadline:
                time.sleep(0.5)
            time.sleep(settle)
            start_wall, start_cpu = time.monotonic(), cpu_seconds(player.pid)
            time.sleep(seconds)
            end_wall, end_cpu = time.monotonic(), cpu_seconds(player.pid)
        finally:
            player.send_signal(signal.SIGKILL)
            player.wait()
        times = [t for t in frame_times(log) if start_wall * 1000 <= t <= end_wall * 1000]
        if len(times) < 2:
            return None
        return (len(times) - 1) / ((times[-1] - times[0]) / 1000), (end_cpu - start_cpu) / (end_wall - start_wall)
    finally:
        server.terminate()
        server.wait()


def ffmpeg_cpu(clip):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", clip, "-an", "-f", "null", "-"], check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binaries")
    parser.add_argument("clip")
    parser.add_argument("--size", default="1280x800")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--settle", type=float, default=20)
    arguments = parser.parse_args()
    program = os.path.join(os.path.abspath(arguments.binaries), "kestrova")
    width, height = (int(n) for n in arguments.size.split("x"))
    home = tempfile.mkdtemp(prefix="video_frame_rate.")
    try:
        clip = os.path.join(home, "clip" + os.path.splitext(arguments.clip)[1])
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "4", "-i", arguments.clip,
                        "-c", "copy", clip], check=True)
        rate = clip_rate(clip)
        measured = player_run(program, clip, width, height, arguments.seconds, arguments.settle, home)
        if measured is None:
            print("player: fewer than two frames measured")
            return 1
        fps, cpu_per_second = measured
        seconds = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", clip],
                                       capture_output=True, text=True, check=True).stdout)
        decode_cpu = ffmpeg_cpu(clip)
        per_video_frame = 1000 * cpu_per_second / rate
        alone = 1000 * decode_cpu / (seconds * rate)
        print(f"player at {width}x{height}: {fps:.1f} fps, {per_video_frame:.1f} ms CPU per video frame "
              f"({rate:.0f} fps clip); ffmpeg decoding alone: {alone:.1f} ms CPU per frame; "
              f"ratio {per_video_frame / alone:.2f}")
        return 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
