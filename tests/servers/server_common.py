"""Pieces shared by the loopback test servers: request logging, listening, byte piping.

Every server listens on 127.0.0.1 only, on ports the system picks, prints one JSON line with its
ports on stdout, and serves until it is stopped (SIGTERM or SIGINT).
"""

import json
import os
import signal
import socket
import sys
import threading

_seq_lock = threading.Lock()
_seq = 0


def log_record(log_dir, kind, data, extension="bin"):
    """Writes data to a new file in log_dir named <sequence>-<kind>.<extension>; returns the
    sequence."""
    global _seq
    with _seq_lock:
        _seq += 1
        seq = _seq
    if log_dir:
        path = os.path.join(log_dir, "%06d-%s.%s" % (seq, kind, extension))
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.rename(tmp, path)
    return seq


def listen():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(64)
    return sock


def serve_forever(listeners, handler):
    """Accepts on every (name, socket) pair and runs handler(conn, name) on its own thread."""

    def accept_loop(name, sock):
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            threading.Thread(target=handler, args=(conn, name), daemon=True).start()

    for name, sock in listeners:
        threading.Thread(target=accept_loop, args=(name, sock), daemon=True).start()


def announce(info):
    sys.stdout.write(json.dumps(info) + "\n")
    sys.stdout.flush()


def wait_for_stop():
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    while not stop.wait(0.5):
        pass


def read_head(conn, buffered=b""):
    """Reads up to the blank line ending a request or response head.

    Returns (head, rest): head includes the final CR LF CR LF; rest is what arrived after it.
    head is None when the peer closed first.
    """
    data = buffered
    while b"\r\n\r\n" not in data:
        try:
            chunk = conn.recv(65536)
        except OSError:
            return None, data
        if not chunk:
            return None, data
        data += chunk
    end = data.index(b"\r\n\r\n") + 4
    return data[:end], data[end:]


def head_fields(head):
    """Parses a head into (first line, list of (name, value))."""
    lines = head.decode("latin-1").split("\r\n")
    fields = []
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields.append((name.strip(), value.strip()))
    return lines[0], fields


def field(fields, name):
    for n, v in fields:
        if n.lower() == name.lower():
            return v
    return None


def read_exact(conn, n, buffered):
    data = buffered
    while len(data) < n:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    return data[:n], data[n:]


def read_body(conn, fields, buffered):
    """Reads a request body framed by Content-Length or chunked coding (kept raw)."""
    length = field(fields, "Content-Length")
    if length is not None:
        return read_exact(conn, int(length), buffered)
    if (field(fields, "Transfer-Encoding") or "").lower() == "chunked":
        data = buffered
        while not data.endswith(b"0\r\n\r\n"):
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
        return data, b""
    return b"", buffered


def pipe(a, b):
    """Copies bytes both ways between two sockets until either side closes."""

    def one_way(src, dst):
        try:
            while True:
                chunk = src.recv(65536)
                if not chunk:
                    break
                dst.sendall(chunk)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    t = threading.Thread(target=one_way, args=(b, a), daemon=True)
    t.start()
    one_way(a, b)
    t.join()
