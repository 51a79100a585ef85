"""The relay the end-to-end runs drop the line with: it forwards whole streams both ways, cut()
ends every connection on both sides, refuse() turns new ones away for a while, and close()
leaves nothing running."""

import os
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from relay import Relay  # noqa: E402


class EchoServer:
    """The target: echoes every byte, ends its side when the client ends its own, and keeps
    its connections so the test can see what the relay did to them."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.conns = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.conns.append(conn)
            threading.Thread(target=self._echo, args=(conn,), daemon=True).start()

    @staticmethod
    def _echo(conn):
        try:
            while data := conn.recv(65536):
                conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        # shutdown wakes the thread blocked in accept(); close alone would leave it listening.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for c in self.conns:
            c.close()


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=5)


def ended(sock):
    """What the far end did to a connection: 'closed', 'reset' or 'open' (nothing in 2 s)."""
    sock.settimeout(2)
    try:
        while sock.recv(65536):
            pass
        return "closed"
    except ConnectionResetError:
        return "reset"
    except socket.timeout:
        return "open"


def wait_until(done, timeout=5.0):
    end = time.monotonic() + timeout
    while not done() and time.monotonic() < end:
        time.sleep(0.01)
    return done()


class RelayTest(unittest.TestCase):
    def setUp(self):
        self.target = EchoServer()
        self.relay = Relay("127.0.0.1", self.target.port)

    def tearDown(self):
        self.relay.close()
        self.target.close()

    def test_forwards_a_stream_both_ways_and_passes_its_end_on(self):
        # More than the socket buffers hold, so the relay has to wait for the slow side.
        data = os.urandom(4 * 1024 * 1024)
        with connect(self.relay.port) as s:
            sender = threading.Thread(target=lambda: (s.sendall(data), s.shutdown(socket.SHUT_WR)))
            sender.start()
            time.sleep(0.3)  # a slow reader: every buffer on the way fills up meanwhile
            got = bytearray()
            while chunk := s.recv(65536):
                got += chunk
            sender.join()
        self.assertEqual(bytes(got), data)
        self.assertTrue(wait_until(lambda: self.relay.active == 0))

    def test_cut_drops_both_sides_and_the_next_connection_goes_through(self):
        for reset, outcome in ((False, "closed"), (True, "reset")):
            with self.subTest(reset=reset):
                a, b = connect(self.relay.port), connect(self.relay.port)
                for s in (a, b):
                    s.sendall(b"ping")
                    self.assertEqual(s.recv(4), b"ping")
                far = list(self.target.conns[-2:])
                self.relay.cut(reset=reset)
                self.assertEqual(self.relay.active, 0)
                self.assertEqual([ended(a), ended(b)], [outcome, outcome])
                self.assertEqual([ended(c) != "open" for c in far], [True, True])
                for s in (a, b):
                    s.close()
        with connect(self.relay.port) as s:
            s.sendall(b"again")
            self.assertEqual(s.recv(5), b"again")

    def test_refuse_turns_new_connections_away_for_its_time_only(self):
        with connect(self.relay.port) as through:
            through.sendall(b"x")
            self.assertEqual(through.recv(1), b"x")
            self.relay.refuse(0.3)
            with connect(self.relay.port) as s:
                self.assertNotEqual(ended(s), "open")
            self.assertEqual(self.relay.refused, 1)
            self.assertEqual(len(self.target.conns), 1, "a refused connection reached the target")
            # The connection already through is left alone.
            through.sendall(b"y")
            self.assertEqual(through.recv(1), b"y")
            self.assertTrue(wait_until(lambda: not self.relay.refusing, 2))
            with connect(self.relay.port) as s:
                s.sendall(b"z")
                self.assertEqual(s.recv(1), b"z")

    def test_a_target_that_is_not_there_is_a_closed_line_not_a_hang(self):
        self.target.close()
        try:
            s = connect(self.relay.port)
        except ConnectionError:
            return  # reset before the connect call even returned: closed, as it should be
        with s:
            self.assertNotEqual(ended(s), "open")

    def test_close_ends_everything(self):
        s = connect(self.relay.port)
        s.sendall(b"x")
        self.assertEqual(s.recv(1), b"x")
        self.relay.close()
        self.assertNotEqual(ended(s), "open")
        s.close()
        self.assertFalse([t for t in threading.enumerate() if t.name.startswith("relay:")])
        with self.assertRaises(ConnectionRefusedError):
            connect(self.relay.port).close()
        with self.assertRaises(RuntimeError):
            self.relay.cut()

    def test_as_a_script(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
        with subprocess.Popen([sys.executable, script, "127.0.0.1:%d" % self.target.port],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True) as proc:
            try:
                port = int(proc.stdout.readline().split()[1])
                with connect(port) as s:
                    s.sendall(b"x")
                    self.assertEqual(s.recv(1), b"x")
                    for command, answer in (("cut", "ok"), ("refuse 5", "ok"), ("bogus", "error")):
                        proc.stdin.write(command + "\n")
                        proc.stdin.flush()
                        self.assertEqual(proc.stdout.readline().split()[0], answer, command)
                    self.assertEqual(ended(s), "closed")
                proc.stdin.write("close\n")
                proc.stdin.flush()
                self.assertEqual(proc.wait(timeout=10), 0)
            finally:
                if proc.poll() is None:
                    proc.kill()


if __name__ == "__main__":
    unittest.main()
