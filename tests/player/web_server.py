#!/usr/bin/env python3
"""Recorded web pages for the player's tests, on 127.0.0.1.

Serves the files under --root by path (any host name: tests point the program's fixed
addresses here through the host map), logs one line per request to --log
("GET <host> <path>"), answers 404 for a missing file, never answers a path under one
of the --stall prefixes (the connection stays open until the server ends), and cuts the
body of a path under one of the --cut prefixes in half (announcing the whole length).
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
            cut = any(path.startswith(prefix) for prefix in options.cut)
            if cut:
                path = "/" + path.lstrip("/").partition("/")[2]
            file = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
            if not file.startswith(root + os.sep) or not os.path.isfile(file):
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
