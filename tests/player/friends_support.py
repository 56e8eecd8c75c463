"""Players for the friends' tests: each on an X server of its own with a private home,
listening where KESTROVA_LISTEN says, its messages read from its debug log, driven with
xdotool; and the records a peer speaks, with the helper library's header."""
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = os.path.join(HERE, "..", "..", "app", "kestrova", "main.tb")
MARKER = 10101982
WIDTH, HEIGHT = 1280, 800
# Limits scale with the test run's factor for busy machines (tests/support/waiting.h).
SCALE = max(1.0, float(os.environ.get("TARSK_TEST_TIME_SCALE", "1")))


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds * SCALE
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wire(kind, payload=b""):
    """A record as sent: our header (length in bytes 0..2, check byte 3), type, payload."""
    length = 5 + len(payload)
    head = struct.pack("<I", length)[:3]
    return head + bytes([0xA5 ^ head[0] ^ head[1] ^ head[2], kind]) + payload


def hello(chat=1, phone=0, visio=0, file=0, protect=0, number=4242):
    return wire(1, struct.pack("<i", number) + bytes([chat, phone, visio, file, protect]))


def read_record(connection, timeout=20):
    """(type, payload) of the next record, or None when the connection ended."""
    connection.settimeout(timeout * SCALE)
    head = receive(connection, 4)
    if head is None:
        return None
    assert head[3] == 0xA5 ^ head[0] ^ head[1] ^ head[2], head
    length = head[0] | head[1] << 8 | head[2] << 16
    rest = receive(connection, length - 4)
    if rest is None:
        return None
    return rest[0], rest[1:]


def receive(connection, count):
    data = b""
    while len(data) < count:
        try:
            part = connection.recv(count - len(data))
        except (ConnectionResetError, socket.timeout):
            return None
        if not part:
            return None
        data += part
    return data


def read_friend_file(path):
    """Each friend of friend_list.dat as (address, name, password, chat, phone, visio, flags)."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    marker, size = struct.unpack("<ii", data[-8:])
    assert marker == MARKER
    plain = zlib.decompress(data[:-8])
    assert len(plain) == size
    friends, at = [], 0
    while at < len(plain):
        texts = []
        for _ in range(3):
            end = plain.index(b"\0", at)
            texts.append(plain[at:end].decode("latin-1"))
            at = end + 1
        friends.append((*texts, *struct.unpack_from("<4i", plain, at)))
        at += 16
    return friends


class Player:
    """One player on its own X server, listening on `address`:`port`."""

    def __init__(self, folder, name, bin_folder, address, port, extra_environment=None):
        self.home = os.path.join(folder, name)
        os.makedirs(self.home)
        self.server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-noreset", "-nolisten", "tcp"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.display = ":" + self.server.stdout.readline().strip()
        self.data = os.path.join(self.home, "data")
        os.makedirs(os.path.join(self.data, "Kestrova"))
        # Clouds hidden, so that the background's colours are known.
        with open(os.path.join(self.data, "Kestrova", "kestrova.cfg"), "w") as config:
            config.write("Hide clouds=True\r\n")
        self.environment = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data, DISPLAY=self.display,
                                TARSK_VIRTUAL_CLOCK_MS="16", KESTROVA_LISTEN=f"{address}:{port}", WAYLAND_DISPLAY="")
        self.environment.update(extra_environment or {})
        self.bin = bin_folder
        self.out = os.path.join(self.home, "out.txt")
        self.err = os.path.join(self.home, "err.txt")
        self.read = 0
        self.process = None

    def start(self):
        with open(self.out, "w") as output, open(self.err, "w") as errors:
            # A session of its own: the program runs in a child of `tarsk run`, and both end together.
            self.process = subprocess.Popen([os.path.join(self.bin, "tarsk"), "run", "--debug", MAIN], stdout=output,
                                            stderr=errors, env=self.environment, start_new_session=True)
        self.read = 0
        shown = wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name", "^Kestrova Player$").returncode == 0
                         or self.process.poll() is not None, 180)
        assert shown and self.process.poll() is None, self.errors()
        # The loading screen is black below its bar; the desktop's blue there shows it ended.
        ready = wait_for(lambda: self.screenshot().rgb(WIDTH // 2, HEIGHT * 3 // 4)[2] > 40 or self.process.poll() is not None, 240)
        assert ready and self.process.poll() is None, self.errors()
        self.xdotool("search", "--onlyvisible", "--name", "^Kestrova Player$", "windowfocus", "--sync")

    def errors(self):
        with open(self.err, errors="replace") as f:
            return f.read()[-4000:]

    def lines(self):
        with open(self.out, encoding="latin-1") as f:
            return f.read().splitlines()

    def wait_line(self, text, seconds=60):
        """Waits for a log line starting with `text` after the last one waited for."""
        def seen():
            lines = self.lines()
            for index in range(self.read, len(lines)):
                if lines[index].startswith(text):
                    self.read = index + 1
                    return lines[index]
            return None
        line = wait_for(seen, seconds)
        assert line, f"{self.display} never logged {text!r}; after line {self.read}: {self.lines()[self.read:][-20:]}\n{self.errors()}"
        return line

    def logged_since(self, mark):
        return self.lines()[mark:]

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.environment, capture_output=True)

    def click(self, x, y, repeat=1):
        """Presses and releases held long enough for a slow frame to see each change."""
        hold = str(float(os.environ.get("H46HOLD", "0.35")) * SCALE)
        self.xdotool("mousemove", "--sync", str(x), str(y), "sleep", hold)
        for _ in range(repeat):
            self.xdotool("mousedown", "1", "sleep", hold, "mouseup", "1", "sleep", hold)
        time.sleep(0.3 * SCALE)

    def type(self, text):
        self.xdotool("type", "--delay", str(int(350 * SCALE)), text)
        time.sleep(0.4 * SCALE)

    def tap(self, key):
        self.xdotool("key", key)
        time.sleep(0.4 * SCALE)

    def screenshot(self, name=None):
        """The screen; kept as NAME.ppm in TARSK_SCREENSHOT_DIR when set."""
        for _ in range(20):
            dump = subprocess.run(["xwd", "-root", "-silent"], env=self.environment, capture_output=True).stdout
            if len(dump) > 100 and struct.unpack(">I", dump[44:48])[0] == 32:
                break
            time.sleep(0.2)
        picture = Screen(dump)
        folder = os.environ.get("TARSK_SCREENSHOT_DIR")
        if folder and name:
            picture.save_ppm(os.path.join(folder, name + ".ppm"))
        return picture

    def calibrate(self, left, right):
        """Frames all windows ("f11") and, once the camera rests, learns where window pixels
        land on the screen from the close buttons of two windows on one line, whose centres
        lie at the window pixels `left` and `right` (x, y)."""
        self.tap("F11")
        def resting():
            first = red_blobs(self.screenshot())
            time.sleep(1.5 * SCALE)
            return first if first == red_blobs(self.screenshot()) else None
        blobs = wait_for(resting, 60)
        assert blobs, "the camera never came to rest"
        leftmost = min(blobs)
        partners = [b for b in blobs if b != leftmost and abs(b[1] - leftmost[1]) <= 3]
        assert partners, blobs
        rightmost = max(partners)
        self.scale = (rightmost[0] - leftmost[0]) / (right[0] - left[0])
        self.offset = (leftmost[0] - self.scale * left[0], leftmost[1] - self.scale * left[1])

    def at(self, x, y):
        """The screen pixel of window pixel (x, y), as calibrate() learnt."""
        return round(self.scale * x + self.offset[0]), round(self.scale * y + self.offset[1])

    def box(self, left, top, right, bottom):
        return (*self.at(left, top), *self.at(right, bottom))

    def stop(self):
        """Asks the program to end (Escape, as the update notice test does) and waits."""
        self.xdotool("search", "--onlyvisible", "--name", "^Kestrova Player$", "windowfocus", "--sync")
        self.xdotool("keydown", "Escape")
        try:
            status = self.process.wait(60 * SCALE)
        finally:
            self.xdotool("keyup", "Escape")
        return status

    def kill(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def close(self):
        self.kill()
        self.server.terminate()
        self.server.wait()


class Screen:
    """An xwd dump of a 24-bit TrueColor screen (32 bits per pixel, blue first)."""

    def __init__(self, dump):
        header_size = struct.unpack(">I", dump[:4])[0]
        self.width, self.height = struct.unpack(">2I", dump[16:24])
        bits_per_pixel, self.stride = struct.unpack(">2I", dump[44:52])
        colours = struct.unpack(">I", dump[76:80])[0]
        assert bits_per_pixel == 32, bits_per_pixel
        self.pixels = dump[header_size + colours * 12:]

    def rgb(self, x, y):
        at = y * self.stride + x * 4
        return self.pixels[at + 2], self.pixels[at + 1], self.pixels[at]

    def save_ppm(self, path):
        rows = []
        for y in range(self.height):
            line = self.pixels[y * self.stride:y * self.stride + self.width * 4]
            rows.append(bytes(b for i in range(0, len(line), 4) for b in (line[i + 2], line[i + 1], line[i])))
        with open(path, "wb") as f:
            f.write(f"P6 {self.width} {self.height} 255\n".encode() + b"".join(rows))


def red_blobs(picture):
    """Centres (x, y) of the groups of pure red pixels (the close buttons), sorted."""
    seen, blobs = set(), []
    for y in range(0, picture.height, 2):
        for x in range(0, picture.width, 2):
            if (x, y) in seen or not is_red(picture.rgb(x, y)):
                continue
            group, todo = [], [(x, y)]
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                group.append((px, py))
                for nx, ny in ((px + 2, py), (px - 2, py), (px, py + 2), (px, py - 2)):
                    if 0 <= nx < picture.width and 0 <= ny < picture.height and (nx, ny) not in seen and is_red(picture.rgb(nx, ny)):
                        seen.add((nx, ny))
                        todo.append((nx, ny))
            if len(group) >= 8:
                blobs.append((round(sum(p[0] for p in group) / len(group)), round(sum(p[1] for p in group) / len(group))))
    return sorted(blobs)


def is_red(rgb):
    return rgb[0] > 180 and rgb[1] < 80 and rgb[2] < 80


def blue_pixels(picture, box):
    """Pixels of the box in the blue of a highlighted list row."""
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if picture.rgb(x, y)[2] > 140 and picture.rgb(x, y)[0] < 110)


def bright_pixels(picture, box):
    """Pixels of the box (left, top, right, bottom) with every channel above 200: text."""
    left, top, right, bottom = box
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            r, g, b = picture.rgb(x, y)
            count += r > 200 and g > 200 and b > 200
    return count
