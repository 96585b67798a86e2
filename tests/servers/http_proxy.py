#!/usr/bin/env python3
"""Logging HTTP proxy for the request-operation tests.

  http_proxy.py --log-dir DIR

Listens on a port of 127.0.0.1, prints {"port": P} and serves until stopped. Each request head
the proxy receives (absolute-form requests and CONNECT requests) is recorded raw, with its body,
as <sequence>-proxy.bin in --log-dir. CONNECT opens a tunnel to the named host and port.
Absolute-form requests are forwarded in origin form with the Proxy-* lines removed and
"Connection: close" put in place of any Connection line; the answer is relayed and the client
connection closed after it.
"""

import argparse
import socket

import server_common as common


def handle(conn, log_dir):
    try:
        head, rest = common.read_head(conn)
        if head is None:
            return
        first, fields = common.head_fields(head)
        body, rest = common.read_body(conn, fields, rest)
        common.log_record(log_dir, "proxy", head + body)
        method, target, version = first.split(" ", 2)
        if method == "CONNECT":
            host, port = target.rsplit(":", 1)
            try:
                upstream = socket.create_connection((host, int(port)), timeout=10)
            except OSError:
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            upstream.settimeout(None)
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
            common.pipe(conn, upstream)
            upstream.close()
            return
        if "://" not in target:
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        hostport, _, path = target.split("://", 1)[1].partition("/")
        host, _, port = hostport.partition(":")
        lines = head.decode("latin-1").split("\r\n")[1:]
        kept = [l for l in lines if l and not l.lower().startswith(("proxy-", "connection:"))]
        out = "\r\n".join(["%s /%s %s" % (method, path, version)] + kept + ["Connection: close"])
        try:
            upstream = socket.create_connection((host, int(port or 80)), timeout=10)
        except OSError:
            conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        upstream.settimeout(None)
        upstream.sendall(out.encode("latin-1") + b"\r\n\r\n" + body)
        while True:
            chunk = upstream.recv(65536)
            if not chunk:
                break
            conn.sendall(chunk)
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
    common.serve_forever([("proxy", sock)], lambda conn, _: handle(conn, args.log_dir))
    common.announce({"port": sock.getsockname()[1]})
    common.wait_for_stop()


if __name__ == "__main__":
    main()
