#!/usr/bin/env python3
"""Loopback release server for the update client's tests.

Serves the files below ROOT on loopback addresses only:
  http      plain HTTP on 127.0.0.1
  http2     plain HTTP on 127.0.0.2 (a redirect target on another host)
  tls_self  HTTPS on 127.0.0.1 with a self-signed certificate (never trusted)
  closed    a port that was free a moment ago and has no listener
The ports go to INFO as "name port" lines, then a line "ready". The TLS server runs only when
--certs names a folder; its certificate is made there with the openssl command.

A request for /a/b?q answers the file ROOT/a/b (the query is ignored) with status 200, or 404
when there is none. A file ROOT/a/b.meta.json changes the answer; its keys:
  status          status code
  headers         extra headers {"name": "value"}
  length          Content-Length to announce instead of the body's size
  no_length       true: no Content-Length (the connection's end ends the body)
  cut_after       send only this many body bytes, then close the connection
  chunk_delay_ms  pause between 16 KiB pieces of the body
  chunked         true: chunked transfer coding, no Content-Length
  repeat          send the file's bytes this many times over (a large body from a small file)
Every request is logged as "name path" to ROOT/requests.log. A body that the client stopped taking
(the connection closed under the server) is logged as "name path sent-bytes total-bytes" to
ROOT/broken.log.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import subprocess
import threading
import time

LOG_LOCK = threading.Lock()


def make_certs(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    san = "subjectAltName=DNS:localhost,IP:127.0.0.1"
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("self.key"), "-out", p("self.crt"),
        "-days", "2", "-subj", "/CN=localhost", "-addext", san)


def handler_for(name, root):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            with LOG_LOCK, open(os.path.join(root, "requests.log"), "a") as log:
                log.write(f"{name} {path}\n")
            local = os.path.normpath(os.path.join(root, path.lstrip("/")))
            if not local.startswith(os.path.normpath(root) + os.sep):
                local = None
            meta = {}
            if local and os.path.isfile(local + ".meta.json"):
                with open(local + ".meta.json") as f:
                    meta = json.load(f)
            body = b""
            status = meta.get("status", 200)
            if local and os.path.isfile(local):
                with open(local, "rb") as f:
                    body = f.read()
            elif not meta:
                status = 404
            repeat = meta.get("repeat", 1)
            total = len(body) * repeat
            chunked = meta.get("chunked", False)
            self.send_response(status)
            for key, value in meta.get("headers", {}).items():
                self.send_header(key, value)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            elif not meta.get("no_length"):
                self.send_header("Content-Length", str(meta.get("length", total)))
            self.send_header("Connection", "close")
            self.end_headers()
            if "cut_after" in meta:
                total = min(total, meta["cut_after"])
            delay = meta.get("chunk_delay_ms", 0) / 1000.0
            sent = 0
            try:
                while sent < total:
                    at = sent % len(body)
                    piece = body[at : at + min(16384, total - sent)]
                    if chunked:
                        self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    else:
                        self.wfile.write(piece)
                    self.wfile.flush()
                    sent += len(piece)
                    if delay:
                        time.sleep(delay)
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                with LOG_LOCK, open(os.path.join(root, "broken.log"), "a") as log:
                    log.write(f"{name} {path} {sent} {total}\n")
            self.close_connection = True

    return Handler


def serve(name, host, root, context=None):
    server = http.server.ThreadingHTTPServer((host, 0), handler_for(name, root))
    server.daemon_threads = True
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--info", required=True)
    ap.add_argument("--certs")
    ap.add_argument("--lifetime", type=float, default=900.0, help="seconds before the server ends by itself")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    ports = {"http": serve("http", "127.0.0.1", root), "http2": serve("http2", "127.0.0.2", root)}
    if args.certs:
        make_certs(args.certs)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(args.certs, "self.crt"), os.path.join(args.certs, "self.key"))
        ports["tls_self"] = serve("tls_self", "127.0.0.1", root, context)
    ports["closed"] = closed_port()
    with open(args.info + ".tmp", "w") as f:
        for name, port in ports.items():
            f.write(f"{name} {port}\n")
        f.write("ready\n")
    os.replace(args.info + ".tmp", args.info)
    # Stopped by the test script; never outlives a test run.
    time.sleep(args.lifetime)


if __name__ == "__main__":
    main()
