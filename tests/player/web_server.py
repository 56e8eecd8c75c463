#!/usr/bin/env python3
"""Recorded web pages for the player's tests, on 127.0.0.1.

Serves the files under --root by path (any host name: tests point the program's fixed
addresses here through the host map; a file under a folder named like the request's host
comes first, and a path ending in "/" serves that folder's "index.html"), logs one line per request to --log
("GET <host> <path>"), answers 404 for a missing file, never answers a path under one
of the --stall prefixes (the connection stays open until the server ends), sends only the
headers of a path under a --stall-body prefix, cuts the body of a path under one of the
--cut prefixes in half (announcing the whole length), redirects a path under a --loop
prefix to itself, and answers a path under a --huge prefix with 20,000,000 bytes
(without announcing the length when the path ends in "/unannounced").
Prints "port <n>" once it listens; an absent server is simply a port nobody listens on.
"""
import argparse
import http.server
import os
import sys
import threading
import urllib.parse


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder of recorded pages")
    parser.add_argument("--log", required=True, help="file receiving one line per request")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free one)")
    parser.add_argument("--stall", action="append", default=[], help="path prefix never answered")
    parser.add_argument("--cut", action="append", default=[], help="path prefix whose body breaks off")
    parser.add_argument("--stall-body", action="append", default=[], help="path prefix answered with headers only")
    parser.add_argument("--loop", action="append", default=[], help="path prefix redirected to itself")
    parser.add_argument("--huge", action="append", default=[], help="path prefix answered with 20 MB")
    options = parser.parse_args()
    root = os.path.realpath(options.root)
    log_lock = threading.Lock()
    ending = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            with log_lock, open(options.log, "a", encoding="utf-8") as log:
                log.write(f"GET {self.headers.get('Host', '')} {self.path}\n")
            if any(path.startswith(prefix) for prefix in options.stall):
                ending.wait()
                return
            if any(path.startswith(prefix) for prefix in options.stall_body):
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.flush()
                ending.wait()
                return
            if any(path.startswith(prefix) for prefix in options.loop):
                self.send_response(302)
                self.send_header("Location", self.path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if any(path.startswith(prefix) for prefix in options.huge):
                self.send_huge(not path.endswith("/unannounced"))
                return
            cut = any(path.startswith(prefix) for prefix in options.cut)
            if cut:
                path = "/" + path.lstrip("/").partition("/")[2]
            file = self.file_of(urllib.parse.unquote(path).lstrip("/"))
            if file is None:
                self.send_error(404)
                return
            with open(file, "rb") as page:
                body = page.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2] if cut else body)
            if cut:
                self.close_connection = True

        def file_of(self, relative):
            if relative == "" or relative.endswith("/"):
                relative += "index.html"
            host = self.headers.get("Host", "").split(":")[0]
            for folder in ([os.path.join(root, host)] if host else []) + [root]:
                file = os.path.realpath(os.path.join(folder, relative))
                if file.startswith(root + os.sep) and os.path.isfile(file):
                    return file
            return None

        def send_huge(self, announced):
            size, piece = 20_000_000, b"x" * 65536
            self.send_response(200)
            if announced:
                self.send_header("Content-Length", str(size))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            try:
                for offset in range(0, size, len(piece)):
                    self.wfile.write(piece[: size - offset])
            except OSError:
                pass  # the client gave up

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    print(f"port {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        ending.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
