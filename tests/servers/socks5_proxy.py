#!/usr/bin/env python3
"""Logging SOCKS5 proxy (no authentication, CONNECT only) for the request-operation tests.

  socks5_proxy.py --log-dir DIR

Listens on a port of 127.0.0.1, prints {"port": P} and serves until stopped. Every CONNECT is
recorded as the text "CONNECT host:port" in <sequence>-socks.bin in --log-dir; host is the name
or address the client sent.
"""

import argparse
import socket
import struct

import server_common as common


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data


def handle(conn, log_dir):
    try:
        version, count = recv_exact(conn, 2)
        methods = recv_exact(conn, count)
        if version != 5 or 0 not in methods:
            conn.sendall(b"\x05\xff")
            return
        conn.sendall(b"\x05\x00")
        version, command, _, kind = recv_exact(conn, 4)
        if kind == 1:
            host = socket.inet_ntoa(recv_exact(conn, 4))
        elif kind == 3:
            host = recv_exact(conn, recv_exact(conn, 1)[0]).decode("latin-1")
        elif kind == 4:
            host = socket.inet_ntop(socket.AF_INET6, recv_exact(conn, 16))
        else:
            return
        (port,) = struct.unpack("!H", recv_exact(conn, 2))
        common.log_record(log_dir, "socks", ("CONNECT %s:%d" % (host, port)).encode("latin-1"))
        if command != 1:
            conn.sendall(b"\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00")
            return
        try:
            upstream = socket.create_connection((host, port), timeout=10)
        except OSError:
            conn.sendall(b"\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00")
            return
        upstream.settimeout(None)
        conn.sendall(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
        common.pipe(conn, upstream)
        upstream.close()
    except (OSError, ValueError):
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log-dir", required=True)
    args = parser.parse_args()
    sock = common.listen()
    common.serve_forever([("socks", sock)], lambda conn, _: handle(conn, args.log_dir))
    common.announce({"port": sock.getsockname()[1]})
    common.wait_for_stop()


if __name__ == "__main__":
    main()
