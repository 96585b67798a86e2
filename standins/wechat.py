#!/usr/bin/env python3
"""Stand-in WeChat server API: the stable-token call and the mini-program short-link call.

    wechat.py --secret SECRET [--appid APPID] [--port 0] [--ca-out FILE | --plain] [--log FILE]
              [--token ok|error|down|not-json] [--link ok|error|down|bad-token] [--delay S]
              [--cert-host NAME] [--foreign-ca]

Serves HTTPS with a certificate for 127.0.0.1/localhost signed by a test CA that is generated with
the openssl command at start-up; the CA certificate (PEM) is written to --ca-out, for the client's
XLPUSH_CA_BUNDLE. --plain serves plain HTTP instead. Bad certificates, for the client's checks:
--cert-host NAME makes the server certificate one for NAME only (not 127.0.0.1); --foreign-ca
signs it with a second CA whose certificate is written nowhere (--ca-out still gets the first). Prints its base address on the first line and
serves until stopped.

POST /cgi-bin/stable_token checks grant_type, the appid (--appid, by default the built-in
wx7a0b9e3f8d2c61e0) and the secret: only that pair gets a token; POST
/wxa/genwxashortlink?access_token=T checks the token and that page_url and page_title are those
of a forum post page; the link's code is a function of page_url (short_code below), so every page
has its own code.

Modes (command line, or POST /_control with e.g. {"link": "bad-token"}):
  token  ok | error (every token request refused) | down | not-json
  link   ok | error (an error answer without a link) | down | bad-token (every token refused)
  Both also: reset (the head and half the body of a good answer, then the connection is reset) |
         garbage (bytes that are no HTTP answer, then the connection is closed) |
         garbage-body (a 200 answer whose body is binary noise)
         errcode:N (an error answer with that errcode and the errmsg WeChat gives with it,
         e.g. errcode:40164 names the IP 203.0.113.7 as not in the whitelist)
  token_times / link_times
         the token or link mode serves that many requests, then goes back to ok
  refused_links
         {"<post id>": N}: the next N short-link requests for that post's page get an error
         answer without a link (45009), whatever the link mode
  refuse_every
         N > 0: every N-th short-link request gets the error answer without a link (45009)
  expire_token
         true: the token handed out so far stops being valid now (short links asked with it get
         40001), and the next token request hands out a new one
  expires_in
         the "expires_in" of token answers (7200 at start); null leaves the member out
  delay  seconds before every answer
  secret the AppSecret that the token call accepts (starts as --secret)

The requests of each call are in /_requests, so a test counts the token requests there.
"""

import argparse
import hashlib
import json
import os
import re
import random
import secrets
import shutil
import ssl
import subprocess
import sys
import tempfile

import standin_http

APPID = "wx7a0b9e3f8d2c61e0"
PAGE_URL = re.compile(r"mq_lintra/pages/packageA/article/index\?id=[0-9]+")
PAGE_TITLE = "tovaldrin"
# The errmsg texts WeChat gives with the errcodes an operator meets (its request id appended).
ERRMSG = {
    -1: "system error",
    40001: "invalid credential, access_token is invalid or not latest",
    40013: "invalid appid",
    40066: "invalid url",
    40125: "invalid appsecret",
    40164: "invalid ip 203.0.113.7 ipv6 ::ffff:203.0.113.7, not in whitelist",
    45009: "reach max api daily quota limit",
    48001: "api unauthorized",
    85400: "long-term link count reach limit",
}
BASE62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def short_code(page_url):
    """The short-link code of a page: eleven base-62 digits of the SHA-256 of its path."""
    n = int.from_bytes(hashlib.sha256(page_url.encode("utf-8")).digest()[:9], "big")
    digits = []
    for _ in range(11):
        n, r = divmod(n, 62)
        digits.append(BASE62[r])
    return "".join(digits)


def make_test_ca(ca_out, cert_host=None, foreign_ca=False):
    """A fresh CA and a server certificate for 127.0.0.1 signed by it. Returns (cert, key, dir).
    cert_host: the certificate names that host only; foreign_ca: a second CA signs it."""
    work = tempfile.mkdtemp(prefix="wechat-standin-")

    def run(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    # The CAs sign with RSA: Wine's certificate chain check rejects an ECDSA certificate
    # signature whose r or s has a leading zero byte (about one signature in 128), so a stand-in
    # started with such a certificate was unreachable for the Windows build for its whole life.
    # The server's own key stays ECDSA.
    rsa = ["-newkey", "rsa:2048", "-nodes"]
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *rsa, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=xlpush stand-in test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    signer = "ca"
    if foreign_ca:
        signer = "other-ca"
        run("req", "-x509", *rsa, "-keyout", "other-ca.key", "-out", "other-ca.pem", "-days", "2",
            "-subj", "/CN=xlpush stand-in test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj",
        "/CN=%s" % (cert_host or "127.0.0.1"))
    names = "DNS:%s" % cert_host if cert_host else "IP:127.0.0.1,DNS:localhost"
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write("subjectAltName=%s\n" % names +
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectKeyIdentifier=hash\n"
                "authorityKeyIdentifier=keyid:always\n")
    run("x509", "-req", "-in", "server.csr", "-CA", signer + ".pem", "-CAkey", signer + ".key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    if ca_out:
        shutil.copyfile(os.path.join(work, "ca.pem"), ca_out)
    return os.path.join(work, "server.pem"), os.path.join(work, "server.key"), work


class WeChat:
    def __init__(self, args):
        self.appid = args.appid
        self.token = self._new_token()
        self.token_issued = False  # the current token was handed out (it may expire)
        self.service = standin_http.Service(
            "wechat", {"token": args.token, "link": args.link, "delay": args.delay,
                       "secret": args.secret, "refused_links": {}, "expire_token": False,
                       "expires_in": 7200, "refuse_every": 0}, args.log)
        self.links_asked = 0

    @staticmethod
    def _new_token():
        return "86_" + secrets.token_urlsafe(96).replace("-", "A").replace("_", "B")

    def _expire_if_asked(self):
        """Makes the token handed out invalid when the test asked for it (expire_token)."""
        with self.service.lock:
            if self.service.modes.get("expire_token") and self.token_issued:
                self.token = self._new_token()
                self.token_issued = False
            self.service.modes["expire_token"] = False

    def _token_answer(self):
        answer = {"access_token": self.token}
        expires_in = self.service.mode("expires_in")
        if expires_in is not None:
            answer["expires_in"] = expires_in
        return answer

    @staticmethod
    def _json(handler, value):
        handler.send_whole(200, json.dumps(value, ensure_ascii=False, separators=(",", ":")),
                           "application/json; encoding=utf-8")

    @staticmethod
    def _fault(handler, mode, good):
        """Answers in one of the fault modes shared by both calls; False for any other mode.
        `good` is the body of the answer the call would give."""
        if mode == "reset":
            body = json.dumps(good, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
            head = ("HTTP/1.1 200 OK\r\nContent-Type: application/json; encoding=utf-8\r\n"
                    "Content-Length: %d\r\n\r\n" % len(body))
            handler.wfile.write(head.encode("latin-1") + body[: len(body) // 2])
            handler.wfile.flush()
            handler.reset_connection()
        elif mode == "garbage":
            handler.wfile.write(random.Random(7).randbytes(3000))
            handler.wfile.flush()
            handler.drop_connection()
        elif mode == "garbage-body":
            handler.send_whole(200, random.Random(8).randbytes(3000),
                               "application/json; encoding=utf-8")
        else:
            return False
        return True

    @staticmethod
    def _errcode(handler, mode):
        """Answers an "errcode:N" mode; False for any other mode."""
        if not isinstance(mode, str) or not mode.startswith("errcode:"):
            return False
        code = int(mode[len("errcode:"):])
        WeChat._error(handler, code, ERRMSG.get(code, "error %d" % code))
        return True

    @staticmethod
    def _error(handler, code, message):
        WeChat._json(handler, {"errcode": code, "errmsg": message + " rid: 6650f1a2-0b1c2d3e"})

    @staticmethod
    def _body(body):
        try:
            value = json.loads(body.decode("utf-8"))
            return value if isinstance(value, dict) else None
        except ValueError:
            return None

    def stable_token(self, handler, request, body):
        self._expire_if_asked()
        mode = self.service.take("token")
        if mode == "down":
            handler.drop_connection()
            return
        if mode == "not-json":
            handler.send_whole(502, "<html><body>502 Bad Gateway</body></html>")
            return
        if self._fault(handler, mode, {"access_token": self.token, "expires_in": 7200}):
            return
        if self._errcode(handler, mode):
            return
        value = self._body(body)
        if value is None:
            self._error(handler, 47001, "data format error")
        elif value.get("grant_type") != "client_credential":
            self._error(handler, 40002, "invalid grant_type")
        elif value.get("appid") != self.appid:
            self._error(handler, 40013, "invalid appid")
        elif mode == "error" or value.get("secret") != self.service.mode("secret"):
            self._error(handler, 40125, "invalid appsecret")
        else:
            self.token_issued = True
            self._json(handler, self._token_answer())

    def short_link(self, handler, request, body):
        self._expire_if_asked()
        mode = self.service.take("link")
        if mode == "down":
            handler.drop_connection()
            return
        query = request["query"]
        token = query[len("access_token="):] if query.startswith("access_token=") else None
        value = self._body(body)
        page = value.get("page_url") if value else None
        good = {"errcode": 0, "errmsg": "ok",
                "link": "#小程序://tovaldrin/" + short_code(page if isinstance(page, str) else "")}
        if self._fault(handler, mode, good) or self._errcode(handler, mode):
            return
        post_id = page.rsplit("=", 1)[-1] if isinstance(page, str) else ""
        with self.service.lock:
            self.links_asked += 1
            every = self.service.modes.get("refuse_every") or 0
            refused_now = every > 0 and self.links_asked % every == 0
        if mode == "bad-token" or token != self.token:
            self._error(handler, 40001,
                        "invalid credential, access_token is invalid or not latest")
        elif (mode == "error" or refused_now
              or self.service.take_counted("refused_links", post_id)):
            self._error(handler, 45009, "reach max api daily quota limit")
        elif value is None:
            self._error(handler, 47001, "data format error")
        elif (not isinstance(value.get("page_url"), str)
              or not PAGE_URL.fullmatch(value["page_url"])):
            self._error(handler, 40165, "invalid weapp pagepath")
        elif value.get("page_title") != PAGE_TITLE or value.get("is_permanent") is not False:
            self._error(handler, 40097, "invalid args")
        else:
            self._json(handler, {"errcode": 0, "errmsg": "ok",
                                 "link": "#小程序://tovaldrin/" + short_code(value["page_url"])})


def main(argv):
    parser = argparse.ArgumentParser(description="Stand-in WeChat server API")
    parser.add_argument("--secret", required=True)
    parser.add_argument("--appid", default=APPID)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ca-out")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--log")
    parser.add_argument("--token", default="ok")
    parser.add_argument("--link", default="ok")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--cert-host")
    parser.add_argument("--foreign-ca", action="store_true")
    args = parser.parse_args(argv)
    wechat = WeChat(args)
    routes = {("POST", "/cgi-bin/stable_token"): wechat.stable_token,
              ("POST", "/wxa/genwxashortlink"): wechat.short_link}
    if args.plain:
        standin_http.serve(wechat.service, routes, args.port)
        return
    cert, key, work = make_test_ca(args.ca_out, args.cert_host, args.foreign_ca)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    try:
        standin_http.serve(wechat.service, routes, args.port, context, "https")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1:])
