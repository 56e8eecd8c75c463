#!/usr/bin/env python3
"""A hostile session peer: connects to a session host and sends records that break the protocol.

  hostile_peer.py attack PORT NAME SEED
      one connection per case; prints "<case> dropped" when the host ends the connection,
      "<case> kept" when it does not within the wait; "done" at the end
  hostile_peer.py hold PORT NAME COUNT
      COUNT greeted connections, each left inside a record announcing the largest length;
      prints "holding", then waits until the host closes them all and prints "released"
"""
import random
import socket
import struct
import sys

HELLO, WELCOME, PLAYERS, PLAYER_CREATED, MESSAGE = 1, 2, 5, 6, 8
LAST_KIND = 9
MAX_DATA = 16 << 20
WAIT_SECONDS = 30


def record(kind, argument, data=b""):
    return struct.pack("<BiI", kind, argument, len(data)) + data


def text(value):
    return struct.pack("<i", len(value)) + value


def hello(name):
    return record(HELLO, 1, text(name) + struct.pack("<i", 1))


def connect(port):
    connection = socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS)
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return connection


def receive_exactly(connection, count):
    data = b""
    while len(data) < count:
        part = connection.recv(count - len(data))
        if not part:
            raise ConnectionError("closed")
        data += part
    return data


def greet(connection, name):
    """Sends a proper Hello and returns the peer id the host's Welcome gives."""
    connection.sendall(hello(name))
    kind, argument, length = struct.unpack("<BiI", receive_exactly(connection, 9))
    receive_exactly(connection, length)
    if kind != WELCOME:
        raise ConnectionError("no welcome")
    return argument


def dropped(connection):
    """True when the host ends the connection within the wait (what it sends is skipped)."""
    try:
        while connection.recv(65536):
            pass
        return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def attack_cases(name, rng):
    """(case, bytes before greeting or None, bytes after greeting, end the stream after sending)."""
    own = lambda peer: (peer << 16) | 1
    whole_hello = hello(name)
    cases = []
    for cut in (1, 5, 8, 9, 12, len(whole_hello) - 1):
        cases.append((f"truncated-hello-{cut}", whole_hello[:cut], None, True))
    for index in range(24):
        noise = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 3000)))
        if index % 3 == 1:
            noise = bytes([HELLO]) + noise
        cases.append((f"random-{index}", noise, None, True))
        if index % 3 == 2:
            cases.append((f"random-after-greeting-{index}", None, lambda peer, noise=noise: noise, True))
    cases += [
        ("unknown-kind", struct.pack("<BiI", LAST_KIND + 1, 0, 0), None, False),
        ("kind-zero", struct.pack("<BiI", 0, 0, 0), None, False),
        ("length-over-limit", struct.pack("<BiI", HELLO, 1, MAX_DATA + 1), None, False),
        ("length-all-ones", struct.pack("<BiI", MESSAGE, 1, 0xFFFFFFFF), None, False),
        ("message-before-greeting", record(MESSAGE, 1, bytes(9)), None, False),
        ("hello-name-longer-than-data", record(HELLO, 1, struct.pack("<i", 0x7FFFFFF0) + b"abcd"), None, False),
        ("hello-negative-name-length", record(HELLO, 1, struct.pack("<ii", -1, 1)), None, False),
        ("players-count-huge", None, lambda peer: record(PLAYERS, 0, struct.pack("<i", 0x7FFFFFFF)), False),
        ("players-count-negative", None, lambda peer: record(PLAYERS, 0, struct.pack("<i", -5)), False),
        ("player-name-longer-than-data", None,
         lambda peer: record(PLAYER_CREATED, own(peer), struct.pack("<i", 0x7FFFFFF0) + b"x"), False),
        ("player-of-another-machine", None, lambda peer: record(PLAYER_CREATED, own(peer + 1), text(b"x")), False),
        ("message-shorter-than-its-header", None, lambda peer: record(MESSAGE, 1, bytes(8)), False),
        ("message-from-another-machine", None,
         lambda peer: record(MESSAGE, 1, struct.pack("<iiB", own(1), 0, 7) + b"spoof"), False),
        ("second-hello", None, lambda peer: hello(name), False),
        ("valid-then-garbage", None,
         lambda peer: record(PLAYERS, 0, struct.pack("<ii", 1, own(peer)) + text(b"Mallory"))
         + record(MESSAGE, 1, struct.pack("<iiB", own(peer), 0, 7) + b"hi")
         + b"\xee" * 9, False),
    ]
    return cases


def attack(port, name, seed):
    rng = random.Random(seed)
    for case, before, after, end_stream in attack_cases(name, rng):
        connection = connect(port)
        try:
            label = case
            if before is not None:
                connection.sendall(before)
            else:
                peer = greet(connection, name)
                connection.sendall(after(peer))
                if case == "valid-then-garbage":
                    label += f" player={(peer << 16) | 1}"
            if end_stream:
                connection.shutdown(socket.SHUT_WR)
            outcome = "dropped" if dropped(connection) else "kept"
        except (BrokenPipeError, ConnectionResetError):
            outcome = "dropped"
        finally:
            connection.close()
        print(label, outcome, flush=True)
    print("done", flush=True)


def hold(port, name, count):
    held = []
    for _ in range(count):
        connection = connect(port)
        greet(connection, name)
        connection.sendall(struct.pack("<BiI", PLAYERS, 0, MAX_DATA) + bytes(1000))
        held.append(connection)
    print("holding", flush=True)
    for connection in held:
        connection.settimeout(None)
        dropped(connection)
        connection.close()
    print("released", flush=True)


def main():
    mode, port, name = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
    if mode == "attack":
        attack(port, name, int(sys.argv[4]))
    else:
        hold(port, name, int(sys.argv[4]))


if __name__ == "__main__":
    main()
