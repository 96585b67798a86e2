#!/usr/bin/env python3
"""Scripted HTTP and HTTPS server for the request-operation tests.

  http_server.py --script FILE --log-dir DIR --cert-dir DIR

Listens on four ports of 127.0.0.1: "http" (plain), "https" (certificate for 127.0.0.1 and
localhost issued by a test CA), "badhost" (certificate for another host name, same CA) and
"untrusted" (certificate for 127.0.0.1 issued by the other CA). The CAs and the certificates are
generated into --cert-dir with the openssl command at start-up. Prints
  {"http": P1, "https": P2, "badhost": P3, "untrusted": P4, "ca": ".../ca.pem",
   "other_ca": ".../other-ca.pem"}
and serves until stopped.

Every request is recorded raw (request line, header lines as received, body) in --log-dir as
<sequence>-<listener>-c<connection>.bin before it is answered (connections are numbered from 1
in the order they are accepted, over all listeners). A TLS connection that closes without a
request (a client that refused the certificate during or after the handshake) is recorded as an
empty <sequence>-<listener>-c<connection>.norequest file when it closes. Answers come from the JSON script file, read
afresh for every request:
  {"routes": {"/path": ANSWER, ...}, "default": ANSWER}
A route is the request target's path without its query (absolute-form targets included); a
missing route answers "default", or 404 without one. ANSWER members (all optional):
  status (200), reason ("OK"), headers: [[name, value], ...] in order,
  body (text, sent as UTF-8) or body_hex (bytes), chunked (true: chunked coding, 3 pieces),
  delay (seconds before answering), hang (true: never answer, hold the connection),
  close_mid_body (true: announce the full length, send half the body, close),
  raw_hex (send these bytes instead of an HTTP answer, then close),
  reset (true: close with a TCP reset instead of answering),
  close (true: send "Connection: close" and close after the answer),
  idle_close (seconds: close the connection when no next request arrives within that time after
    the answer; over TLS with a close_notify first, as servers with a keep-alive timeout do),
  big_head (n: add header lines until the head is at least n bytes).
"""

import argparse
import json
import os
import socket
import ssl
import struct
import subprocess
import threading
import time

import server_common as common


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(cert_dir):
    os.makedirs(cert_dir, exist_ok=True)
    # The CAs sign with RSA: Wine's certificate chain check rejects an ECDSA certificate
    # signature whose r or s has a leading zero byte (about one signature in 128), which made a
    # server's fresh certificates untrusted now and then. The servers' own keys stay ECDSA.
    rsa = ["-newkey", "rsa:2048", "-nodes"]
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for ca in ("ca", "other-ca"):
        openssl("req", "-x509", *rsa, "-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2",
                "-subj", "/CN=xlpush loopback " + ca,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=cert_dir)
    for leaf, san, ca in (("server", "IP:127.0.0.1,DNS:localhost", "ca"),
                          ("badhost", "DNS:wrong-host.test", "ca"),
                          ("untrusted", "IP:127.0.0.1,DNS:localhost", "other-ca")):
        with open(os.path.join(cert_dir, leaf + ".ext"), "w") as f:
            f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                    "subjectAltName=" + san + "\n")
        openssl("req", *ec, "-keyout", leaf + ".key", "-out", leaf + ".csr",
                "-subj", "/CN=" + leaf, cwd=cert_dir)
        openssl("x509", "-req", "-in", leaf + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                "-CAcreateserial", "-days", "2", "-extfile", leaf + ".ext", "-out", leaf + ".pem",
                cwd=cert_dir)


def tls_context(cert_dir, leaf):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(cert_dir, leaf + ".pem"), os.path.join(cert_dir, leaf + ".key"))
    return ctx


class Server:
    def __init__(self, script, log_dir, contexts):
        self.script = script
        self.log_dir = log_dir
        self.contexts = contexts
        self.lock = threading.Lock()
        self.connections = 0

    def answer_for(self, target):
        try:
            with open(self.script, "rb") as f:
                script = json.loads(f.read().decode("utf-8"))
        except (OSError, ValueError):
            script = {}
        path = target
        if "://" in path:
            path = path.split("://", 1)[1]
            path = "/" + path.split("/", 1)[1] if "/" in path else "/"
        path = path.split("?", 1)[0]
        routes = script.get("routes", {})
        if path in routes:
            return routes[path]
        return script.get("default", {"status": 404, "reason": "Not Found", "body": "no route"})

    def handle(self, conn, name):
        with self.lock:
            self.connections += 1
            name = "%s-c%d" % (name, self.connections)
        served = []
        listener = name.split("-")[0]
        try:
            if listener in self.contexts:
                conn.settimeout(10)
                conn = self.contexts[listener].wrap_socket(conn, server_side=True)
                conn.settimeout(None)
            self.serve(conn, name, served)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass
            if listener in self.contexts and not served:
                common.log_record(self.log_dir, name, b"", "norequest")

    def serve(self, conn, name, served):
        rest = b""
        idle = None
        while True:
            conn.settimeout(idle)
            try:
                head, rest = common.read_head(conn, rest)
            finally:
                conn.settimeout(None)
            if head is None:
                if idle is not None and isinstance(conn, ssl.SSLSocket) and not rest:
                    try:
                        conn.settimeout(1)
                        conn.unwrap()
                    except (OSError, ValueError):
                        pass
                return
            first, fields = common.head_fields(head)
            body, rest = common.read_body(conn, fields, rest)
            common.log_record(self.log_dir, name, head + body)
            served.append(1)
            parts = first.split(" ")
            target = parts[1] if len(parts) > 1 else "/"
            answer = self.answer_for(target)
            if not self.respond(conn, answer, parts[0] == "HEAD"):
                return
            idle = float(answer["idle_close"]) if answer.get("idle_close") else None
            if (common.field(fields, "Connection") or "").lower() == "close":
                return

    def respond(self, conn, a, head_only):
        """Sends one answer; False when the connection is to be closed afterwards."""
        if a.get("delay"):
            time.sleep(float(a["delay"]))
        if a.get("hang"):
            try:
                while conn.recv(65536):
                    pass
            except OSError:
                pass
            return False
        if a.get("reset"):
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return False
        if "raw_hex" in a:
            conn.sendall(bytes.fromhex(a["raw_hex"]))
            return False
        body = bytes.fromhex(a["body_hex"]) if "body_hex" in a else a.get("body", "").encode()
        status = int(a.get("status", 200))
        lines = ["HTTP/1.1 %d %s" % (status, a.get("reason", "OK"))]
        lines += ["%s: %s" % (n, v) for n, v in a.get("headers", [])]
        if a.get("big_head"):
            i = 0
            while sum(len(l) + 2 for l in lines) < int(a["big_head"]):
                lines.append("X-Filler-%04d: %s" % (i, "f" * 60))
                i += 1
        if a.get("chunked"):
            lines.append("Transfer-Encoding: chunked")
        else:
            lines.append("Content-Length: %d" % len(body))
        if a.get("close"):
            lines.append("Connection: close")
        out = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        if head_only:
            pass
        elif a.get("chunked"):
            third = max(1, len(body) // 3)
            for i in range(0, len(body), third):
                piece = body[i:i + third]
                out += b"%x\r\n" % len(piece) + piece + b"\r\n"
            out += b"0\r\n\r\n"
        elif a.get("close_mid_body"):
            out += body[:len(body) // 2]
            conn.sendall(out)
            return False
        else:
            out += body
        conn.sendall(out)
        return not a.get("close")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log-dir", required=True)
    parser.add_argument("--cert-dir", required=True)
    args = parser.parse_args()
    make_certificates(args.cert_dir)
    listeners = [("http", common.listen()), ("https", common.listen()),
                 ("badhost", common.listen()), ("untrusted", common.listen())]
    contexts = {"https": tls_context(args.cert_dir, "server"),
                "badhost": tls_context(args.cert_dir, "badhost"),
                "untrusted": tls_context(args.cert_dir, "untrusted")}
    server = Server(args.script, args.log_dir, contexts)
    common.serve_forever(listeners, server.handle)
    info = {name: sock.getsockname()[1] for name, sock in listeners}
    info["ca"] = os.path.join(args.cert_dir, "ca.pem")
    info["other_ca"] = os.path.join(args.cert_dir, "other-ca.pem")
    common.announce(info)
    common.wait_for_stop()


if __name__ == "__main__":
    main()
