#!/usr/bin/env python3
"""An RFC 3161 time-stamp authority over HTTP on the loopback address, for the
signing tests: each POSTed query is answered by `openssl ts -reply` with the
given configuration. Prints its port, then serves until its parent process
ends or the time limit runs out.
   timestamp_server.py OPENSSL-TS-CONFIG PORT-FILE [SECONDS]"""
import http.server
import os
import subprocess
import sys
import tempfile
import time

config, port_file = sys.argv[1], sys.argv[2]
deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 600)
parent = os.getppid()


class Responder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as folder:
            query_file = os.path.join(folder, "query.tsq")
            reply_file = os.path.join(folder, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            result = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                                     "-out", reply_file], capture_output=True)
            if result.returncode != 0:
                sys.stderr.write(result.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write("timestamp server: " + (format % args) + "\n")


server = http.server.HTTPServer(("127.0.0.1", 0), Responder)
server.timeout = 1
with open(port_file + ".part", "w") as f:
    f.write(f"{server.server_address[1]}\n")
os.rename(port_file + ".part", port_file)
while time.monotonic() < deadline and os.getppid() == parent:
    server.handle_request()
