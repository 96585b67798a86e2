"""Shared plumbing of the stand-in services: a threaded HTTP server on 127.0.0.1, answers built
whole and written in one send (http.server otherwise writes headers and body separately and the
client stalls on keep-alive connections), a request log, and a control endpoint.

Every stand-in keeps its switchable behaviour in a dict of modes. The modes start from the
command line and can be changed while the service runs (a mode may be limited to a number of
requests: Service.take):
    POST /_control   with a JSON object: its members replace the modes; answers the modes
    GET  /_control   answers the modes
    GET  /_requests  answers the requests seen so far (control requests excluded)
    GET  /_connections  answers {"without_request": N}: the TLS connections that closed without
                     a request (a client that refused the certificate) since the last reset
    POST /_reset     forgets the requests and connections seen so far
"""

import http.server
import json
import socket
import struct
import sys
import threading
import time
import urllib.parse


class Service:
    """State shared by the handler threads of one stand-in."""

    def __init__(self, name, modes, log_path=None):
        self.name = name
        self.modes = dict(modes)
        self.lock = threading.Lock()
        self.requests = []
        self.log_path = log_path
        # TLS connections that closed without a request: clients that refused the certificate.
        self.without_request = 0

    def mode(self, key):
        with self.lock:
            return self.modes.get(key)

    def take(self, key):
        """The mode `key` for one request. When the modes hold `<key>_times` (a number), the mode
        serves that many requests and then goes back to "ok": {"token": "error",
        "token_times": 3} refuses the next three token requests only."""
        with self.lock:
            mode = self.modes.get(key)
            times = self.modes.get(key + "_times")
            if mode != "ok" and isinstance(times, int):
                times -= 1
                self.modes[key + "_times"] = max(times, 0)
                if times <= 0:
                    self.modes[key] = "ok"
                    self.modes.pop(key + "_times", None)
            return mode

    def take_counted(self, key, name):
        """True when the dict mode `key` ({name: count}) still counts `name` down, taking one:
        {"failing_posts": {"105": 2}} makes the next two requests for post 105 fail."""
        with self.lock:
            counts = self.modes.get(key) or {}
            left = counts.get(str(name), 0)
            if not isinstance(left, int) or left <= 0:
                return False
            counts[str(name)] = left - 1
            self.modes[key] = counts
            return True

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            if self.log_path:
                with open(self.log_path, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None  # set on the subclass made by serve()
    routes = None   # {("GET"|"POST", path): function(handler, request) -> None}

    def log_message(self, format, *args):  # noqa: A002 - quiet: the request log is ours
        pass

    def send_whole(self, status, body, content_type="text/html; charset=utf-8", reason=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        head = "HTTP/1.1 %d %s\r\n" % (status, reason or self.responses.get(status, ("",))[0])
        head += "Content-Type: %s\r\n" % content_type
        head += "Content-Length: %d\r\n" % len(body)
        head += "Connection: keep-alive\r\n\r\n"
        self.wfile.write(head.encode("latin-1") + body)
        self.wfile.flush()

    def drop_connection(self):
        """Closes the connection without any answer: the service looks down."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def reset_connection(self):
        """Resets the connection (TCP RST, no orderly close): the peer sees the answer broken
        off wherever it stands."""
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            socket.socket.close(self.connection)
        except OSError:
            pass

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _dispatch(self, method):
        with self.server.served_lock:
            self.server.served.add(id(self.request))
        body = self._read_body()
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        svc = self.service
        if path == "/_control":
            if method == "POST":
                try:
                    changes = json.loads(body.decode("utf-8") or "{}")
                    with svc.lock:
                        svc.modes.update(changes)
                except (ValueError, AttributeError):
                    self.send_whole(400, "bad control request\n", "text/plain")
                    return
            with svc.lock:
                answer = json.dumps(svc.modes, ensure_ascii=False)
            self.send_whole(200, answer, "application/json; charset=utf-8")
            return
        if path == "/_requests":
            with svc.lock:
                answer = json.dumps(svc.requests, ensure_ascii=False)
            self.send_whole(200, answer, "application/json; charset=utf-8")
            return
        if path == "/_connections":
            with svc.lock:
                answer = json.dumps({"without_request": svc.without_request})
            self.send_whole(200, answer, "application/json; charset=utf-8")
            return
        if path == "/_reset" and method == "POST":
            with svc.lock:
                svc.requests.clear()
                svc.without_request = 0
            self.send_whole(200, "{}", "application/json")
            return
        request = {
            "service": svc.name,
            "time": time.time(),
            "method": method,
            "target": self.path,
            "path": path,
            # Raw query, form and body bytes as latin-1 text, so that each byte stays one char.
            "query": url.query,
            "body": body.decode("latin-1"),
            "headers": {k: v for k, v in self.headers.items()},
        }
        svc.record(request)
        delay = float(svc.mode("delay") or 0)
        if delay > 0:
            time.sleep(delay)
        route = self.routes.get((method, path))
        if route is None:
            self.send_whole(404, "<html><body><h1>404 Not Found</h1></body></html>\n")
            return
        route(self, request, body)

    def do_GET(self):  # noqa: N802
        self._dispatch("GET")

    def do_POST(self):  # noqa: N802
        self._dispatch("POST")


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    ssl_context = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.served = set()  # ids of the connections that carried a request
        self.served_lock = threading.Lock()

    def handle_error(self, request, client_address):
        # A client that goes away mid-request (killed, timed out) is no fault of the service.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)

    def _count_without_request(self):
        svc = self.RequestHandlerClass.service
        with svc.lock:
            svc.without_request += 1

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread, so that a slow or broken client
        # never holds up the accepting loop.
        if self.ssl_context is not None:
            try:
                request.settimeout(10)
                request = self.ssl_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except OSError:
                self._count_without_request()
                return
            try:
                super().finish_request(request, client_address)
            finally:
                try:
                    request.close()
                except OSError:
                    pass
                with self.served_lock:
                    served = id(request) in self.served
                    self.served.discard(id(request))
                if not served:
                    self._count_without_request()
            return
        super().finish_request(request, client_address)


def serve(service, routes, port, ssl_context=None, scheme="http"):
    """Serves until stopped (SIGTERM/SIGINT). Prints the base address on the first line."""
    handler = type("BoundHandler", (Handler,), {"service": service, "routes": routes})
    server = _Server(("127.0.0.1", port), handler)
    server.ssl_context = ssl_context
    host, bound = server.server_address[:2]
    print("%s://%s:%d" % (scheme, host, bound), flush=True)
    import signal

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    sys.stdout.flush()
