#!/usr/bin/env python3
"""One game server process holding many tables: N people log in over loopback, each gets a
table of their own with three bots, and then only read what the server sends (the server
plays for a person who does not answer, after the decision time and its grace). Reports the
server's CPU and peak memory over the run and the hands finished.

    server_load.py TIANJIN_SERVER TABLES SECONDS

Not a test: numbers for people to read (bench/README.md)."""

import hashlib
import hmac
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

server, tables, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
work = tempfile.mkdtemp(prefix="tg-bench-load.")
ticks = os.sysconf("SC_CLK_TCK")


def login_packet(user, key):
    p = bytearray(272)
    p[3] = 18
    p[14] = 1
    p[16:16 + len(user)] = user.encode()
    p[32:32 + len(key)] = key.encode()
    return bytes(p)


srv = None
socks = []
try:
    secret_file = os.path.join(work, "secret")
    open(secret_file, "w").write(os.urandom(24).hex())
    secret = open(secret_file, "rb").read().strip()
    os.makedirs(os.path.join(work, "state"))
    err = open(os.path.join(work, "server.err"), "w")
    srv = subprocess.Popen([server, "--port", "0", "--state-dir", os.path.join(work, "state"), "--secret-file",
                            secret_file, "--pace-ms", "300", "--turn-seconds", "3", "--claim-seconds", "3"],
                           stdout=subprocess.PIPE, stderr=err, text=True)
    port = int(srv.stdout.readline().split()[1])
    sel = selectors.DefaultSelector()
    for i in range(tables):
        user = f"load{i}"
        key = hmac.new(secret, user.encode(), hashlib.sha256).hexdigest()[:32]
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(login_packet(user, key))
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
        socks.append(s)
    start_cpu = time.monotonic()
    received = 0
    deadline = time.monotonic() + seconds
    last_keepalive = time.monotonic()
    keepalive = bytearray(272)
    keepalive[3] = 24
    while time.monotonic() < deadline:
        for k, _ in sel.select(timeout=0.5):
            try:
                data = k.fileobj.recv(65536)
                received += len(data)
            except BlockingIOError:
                pass
        if time.monotonic() - last_keepalive > 5:
            for s in socks:
                try:
                    s.send(bytes(keepalive))
                except OSError:
                    pass
            last_keepalive = time.monotonic()
    stat = open(f"/proc/{srv.pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(stat[11]) + int(stat[12])) / ticks
    peak = [int(line.split()[1]) for line in open(f"/proc/{srv.pid}/status") if line.startswith("VmHWM:")][0]
    log = open(os.path.join(work, "server.err")).read()
    hands = len(re.findall(r"hand \d+ over", log))
    seated = len(re.findall(r"login of", log))
    print(f"{seated} people seated at their own tables; {hands} hands finished in {seconds:.0f} s")
    print(f"server CPU {cpu:.1f} s ({100 * cpu / seconds:.0f}% of one core), peak memory {peak / 1024:.1f} MiB, "
          f"{received / 1e6:.1f} MB sent to the clients")
finally:
    for s in socks:
        s.close()
    if srv and srv.poll() is None:
        srv.send_signal(signal.SIGTERM)
        srv.wait(timeout=10)
    shutil.rmtree(work, ignore_errors=True)
