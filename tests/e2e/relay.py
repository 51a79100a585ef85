"""A TCP relay between the table and the game server, for runs that need the line to fail.

It listens on a free loopback port and forwards every connection it accepts to the target,
both ways, byte for byte. The test drops the line with cut() and keeps the server out of reach
for a while with refuse(seconds).

As a module:

    with Relay("127.0.0.1", server_port) as relay:
        ... start the table against 127.0.0.1:relay.port ...
        relay.wait_for_connections(1)
        relay.cut()          # every current connection closed, both sides, at once
        relay.refuse(10)     # for 10 s, new connections are accepted and closed at once
        relay.refuse(0)      # let them through again

As a script it prints "port N" once listening, then takes one command a line on stdin
("cut", "cut reset", "refuse SECONDS", "close") and answers each with "ok" (or "error ...");
it ends on "close" or on SIGTERM/SIGINT (not at the end of its input, so that it can run in
the background with nothing to read):

    python3 relay.py TARGET_HOST:TARGET_PORT [--port N]

Everything runs on one thread of the relay's own, which does all the socket work; the methods
hand it their request and wait for it to be done, at most a few seconds, so a test never hangs
on the relay. close() ends that thread and every socket.
"""

import errno
import os
import selectors
import socket
import struct
import sys
import threading
import time

_CHUNK = 65536
_REPLY_TIMEOUT = 5.0  # the longest a method waits for the relay's thread


def _drop(sock, reset=False):
    """Closes a socket; with reset the peer gets an RST instead of an orderly end."""
    try:
        if reset:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


class _Direction:
    """One way of a relayed connection: bytes read from src and not yet written to dst."""

    def __init__(self, src, dst):
        self.src, self.dst = src, dst
        self.pending = b""
        self.eof = False      # src has ended its side
        self.done = False     # ... and everything before its end reached dst


class _Link:
    def __init__(self, client, upstream):
        self.client, self.upstream = client, upstream
        self.connecting = True
        self.ways = (_Direction(client, upstream), _Direction(upstream, client))

    def sockets(self):
        return (self.client, self.upstream)


class Relay:
    def __init__(self, target_host, target_port, listen_host="127.0.0.1", port=0):
        self.target = (target_host, int(target_port))
        self._listener = socket.create_server((listen_host, port), backlog=64)
        self._listener.setblocking(False)
        self.port = self._listener.getsockname()[1]
        # Counters, for tests that wait for the table to come back.
        self.accepted = 0   # connections let through to the target
        self.refused = 0    # connections closed at once while refusing
        self._refuse_until = 0.0
        self._links = []
        self._requests = []
        self._lock = threading.Lock()
        self._closed = False
        self._wake_r, self._wake_w = socket.socketpair()
        self._wake_r.setblocking(False)
        self._wake_w.setblocking(False)
        self._sel = selectors.DefaultSelector()
        self._sel.register(self._listener, selectors.EVENT_READ, ("listen", None))
        self._sel.register(self._wake_r, selectors.EVENT_READ, ("wake", None))
        self._thread = threading.Thread(target=self._run, name="relay:%d" % self.port, daemon=True)
        self._thread.start()

    # --- the test's side

    def cut(self, reset=False):
        """Closes every current connection on both sides at once, as a dropped line would.
        With reset, both ends get an RST rather than an orderly end."""
        def cut():
            self._accept()  # connections waiting to be accepted are current too
            self._cut(reset)

        self._ask(cut)

    def refuse(self, seconds):
        """For `seconds` from now, new connections are accepted and closed at once; 0 ends
        refusing. Connections already through are left alone (cut() drops those)."""
        if self._closed:
            raise RuntimeError("the relay is closed")
        self._refuse_until = time.monotonic() + seconds if seconds > 0 else 0.0

    @property
    def refusing(self):
        return time.monotonic() < self._refuse_until

    @property
    def active(self):
        """Connections being relayed now."""
        return len(self._links)

    def wait_for_connections(self, count, timeout=10.0):
        """True once `count` connections in all have been let through."""
        end = time.monotonic() + timeout
        while self.accepted < count and time.monotonic() < end and not self._closed:
            time.sleep(0.02)
        return self.accepted >= count

    def close(self):
        """Stops listening, drops every connection and ends the relay's thread."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
        self._wake()
        self._thread.join(_REPLY_TIMEOUT)
        # Whatever the thread left (it ends by itself; this only runs when it could not).
        for sock in [self._listener, self._wake_r, self._wake_w]:
            try:
                sock.close()
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _ask(self, action):
        done = threading.Event()
        with self._lock:
            if self._closed:
                raise RuntimeError("the relay is closed")
            self._requests.append((action, done))
        self._wake()
        if not done.wait(_REPLY_TIMEOUT):
            raise RuntimeError("the relay did not answer")

    def _wake(self):
        try:
            self._wake_w.send(b"x")
        except OSError:
            pass  # the pipe is full: the thread is already due to wake

    # --- the relay's thread

    def _run(self):
        try:
            while True:
                with self._lock:
                    requests, self._requests = self._requests, []
                    closed = self._closed
                for action, done in requests:
                    try:
                        action()
                    finally:
                        done.set()
                if closed:
                    break
                for key, events in self._sel.select(timeout=0.5):
                    kind, link = key.data
                    if kind == "listen":
                        self._accept()
                    elif kind == "wake":
                        try:
                            while self._wake_r.recv(4096):
                                pass
                        except OSError:
                            pass
                    elif link in self._links:
                        self._service(link)
        finally:
            self._cut(False)
            self._sel.close()
            for sock in (self._listener, self._wake_r):
                sock.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            if self.refusing:
                self.refused += 1
                _drop(client)
                continue
            client.setblocking(False)
            upstream = socket.socket(socket.AF_INET6 if ":" in self.target[0] else socket.AF_INET,
                                     socket.SOCK_STREAM)
            upstream.setblocking(False)
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            err = upstream.connect_ex(self.target)
            if err not in (0, errno.EINPROGRESS, errno.EWOULDBLOCK):
                _drop(client)
                upstream.close()
                continue
            link = _Link(client, upstream)
            self._links.append(link)
            self.accepted += 1
            self._update(link)

    def _update(self, link):
        """Watches each socket for what its link waits for: reading while nothing of that
        direction is pending (back-pressure), writing while something is."""
        want = {link.client: 0, link.upstream: 0}
        if link.connecting:
            want[link.upstream] = selectors.EVENT_WRITE
        else:
            for way in link.ways:
                if way.pending:
                    want[way.dst] |= selectors.EVENT_WRITE
                elif not way.eof:
                    want[way.src] |= selectors.EVENT_READ
        for sock, events in want.items():
            registered = sock in self._sel.get_map()
            if events and registered:
                self._sel.modify(sock, events, ("link", link))
            elif events:
                self._sel.register(sock, events, ("link", link))
            elif registered:
                self._sel.unregister(sock)

    def _service(self, link):
        try:
            if link.connecting:
                err = link.upstream.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
                if err in (errno.EINPROGRESS, errno.EALREADY):
                    return
                if err:
                    raise OSError(err, os.strerror(err))
                link.connecting = False
            for way in link.ways:
                self._pump(way)
        except OSError:
            # Reset or refused on one side: the other side learns it the same way.
            return self._end(link, True)
        if all(way.done for way in link.ways):
            return self._end(link, False)
        self._update(link)

    @staticmethod
    def _pump(way):
        """Moves what it can of one direction without waiting."""
        if not way.pending and not way.eof:
            try:
                data = way.src.recv(_CHUNK)
                if data:
                    way.pending = data
                else:
                    way.eof = True
            except (BlockingIOError, InterruptedError):
                pass
        if way.pending:
            try:
                sent = way.dst.send(way.pending)
                way.pending = way.pending[sent:]
            except (BlockingIOError, InterruptedError):
                pass
        # An orderly end is passed on once everything before it has gone through.
        if way.eof and not way.pending and not way.done:
            way.done = True
            way.dst.shutdown(socket.SHUT_WR)

    def _end(self, link, reset):
        self._links.remove(link)
        for sock in link.sockets():
            if sock in self._sel.get_map():
                self._sel.unregister(sock)
            _drop(sock, reset)

    def _cut(self, reset):
        for link in list(self._links):
            self._end(link, reset)


def main(argv):
    import signal

    args = argv[1:]
    port = 0
    if len(args) == 3 and args[1] == "--port" and args[2].isdigit():
        port = int(args[2])
        args = args[:1]
    if len(args) != 1 or ":" not in args[0]:
        print("usage: relay.py TARGET_HOST:TARGET_PORT [--port N]", file=sys.stderr)
        return 2
    host, _, target_port = args[0].rpartition(":")
    if not target_port.isdigit() or not 0 < int(target_port) < 65536:
        print("relay.py: bad target port", file=sys.stderr)
        return 2
    relay = Relay(host.strip("[]"), int(target_port), port=port)
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    print("port %d" % relay.port, flush=True)

    def commands():
        for line in sys.stdin:
            words = line.split()
            try:
                if words == ["cut"] or words == ["cut", "reset"]:
                    relay.cut(reset=len(words) == 2)
                elif len(words) == 2 and words[0] == "refuse":
                    relay.refuse(float(words[1]))
                elif words == ["close"]:
                    stop.set()
                    return
                elif words:
                    print("error unknown command", flush=True)
                    continue
                else:
                    continue
                print("ok", flush=True)
            except (ValueError, RuntimeError) as e:
                print("error %s" % e, flush=True)

    threading.Thread(target=commands, daemon=True).start()
    while not stop.wait(0.2):
        pass
    relay.close()
    print("ok", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
