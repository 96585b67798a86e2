#!/usr/bin/env python3
"""Stand-in community-forum service: the newest-posts call and the post call of the forum
back end, answering the way its PHP code does (base64 of the urlencoded json_encode text).

    forum.py --posts FILE [--port 0] [--version V] [--much-id M] [--log FILE]
             [--list ok|down|html|not-base64|not-json|empty] [--post ok|down|html|no-text]
             [--ids number|string] [--page-size N] [--delay SECONDS] [--hang SECONDS]
             [--huge-bytes N]

Prints its base address (http://127.0.0.1:PORT) on the first line and serves until stopped.

The posts file holds one JSON object per line, {"id": 101, "text": "...", "title": "..."}, in the
order the posts were published; appending lines publishes new posts while the service runs (the
file is read anew on every request; lines appended in one write are published at once). A file
holding one JSON array of such objects works too. The newest-posts call answers page
`index_page` (1 when missing) of the posts, newest first, `page-size` posts a page; a page past
the last post has an empty list.

Modes (command line, or POST /_control with e.g. {"list": "html"}):
  list   ok | down (connection closed, no answer) | html (500 error page) | not-base64 |
         not-json (base64 of something that is not JSON) | empty (an empty "info" list) |
         fresh (every request for the first page publishes five posts never listed before; the
         list holds every post published that way, newest first, in pages; the post call
         answers them too)
  post   ok | down | html | no-text (the post without its "chun_text" member) |
         hang-once (this request gets no answer for `hang` seconds, then its connection is
         closed; the mode goes back to ok at once, so later requests are answered) |
         huge-once (a 200 answer of `huge_bytes` bytes of base64 text that decodes to no JSON;
         the mode goes back to ok at once)
  post_times
         the post mode serves that many requests, then goes back to ok
  failing_posts
         {"<post id>": N}: the next N requests for that post get the 500 error page
  deleted
         ids of posts taken down: the list leaves them out and the post call says there is no
         such post
  ids    number | string (ids written as JSON strings, "123")
  pinned the id of a post also shown at the top of the first page (a sticky post), or null
  page_size, delay (seconds before every answer), hang (seconds), huge_bytes
"""

import argparse
import base64
import json
import sys
import threading
import time
import urllib.parse

import standin_http

LIST_PATH = "/addons/mq_lintra/web/index.php"
LIST_QUERY = "s=/api/User/get_index_list"
POST_QUERY_PREFIX = "s=/api/User/get_article_info&"


def php_json_encode(value):
    """json_encode with PHP's default flags: ASCII only with \\uXXXX escapes (surrogate pairs
    beyond the BMP), "\\/" for every slash, no blanks."""
    return json.dumps(value, ensure_ascii=True, separators=(",", ":")).replace("/", "\\/")


def php_urlencode(text):
    """PHP urlencode: every byte but A-Z a-z 0-9 - _ . becomes %XX (upper-case hex), blank +."""
    return urllib.parse.quote_plus(text, safe="").replace("~", "%7E")


def forum_answer(value):
    """What the forum writes for a value: base64(urlencode(json_encode(value)))."""
    return base64.b64encode(php_urlencode(php_json_encode(value)).encode("ascii"))


def raw_pairs(text):
    """Splits a query or form at & and = without any decoding: the plug-in encodes nothing."""
    pairs = {}
    for part in text.split("&"):
        if part:
            name, _, value = part.partition("=")
            pairs.setdefault(name, value)
    return pairs


def load_posts(path):
    with open(path, encoding="utf-8") as f:
        content = f.read()
    if content.lstrip().startswith("["):
        return json.loads(content)
    posts = []
    for line in content.splitlines():
        line = line.strip()
        if line:
            try:
                posts.append(json.loads(line))
            except ValueError:
                pass  # a line being appended right now
    return posts


class Forum:
    def __init__(self, args):
        self.args = args
        self.service = standin_http.Service(
            "forum",
            {
                "list": args.list,
                "post": args.post,
                "ids": args.ids,
                "page_size": args.page_size,
                "delay": args.delay,
                "version": args.version,
                "much_id": args.much_id,
                "pinned": args.pinned,
                "hang": args.hang,
                "huge_bytes": args.huge_bytes,
                "failing_posts": {},
                "deleted": [],
            },
            args.log,
        )
        self.fresh_lock = threading.Lock()
        self.fresh_next = 900001  # ids of the "fresh" list mode, counting up
        self.fresh_posts = {}
        self.fresh_order = []  # the posts of the "fresh" mode, oldest first

    def _id(self, post):
        return str(post["id"]) if self.service.mode("ids") == "string" else int(post["id"])

    def _credentials_ok(self, pairs):
        return (pairs.get("version") == self.service.mode("version")
                and pairs.get("much_id") == str(self.service.mode("much_id")))

    def _answer(self, handler, mode, value):
        if mode == "down":
            handler.drop_connection()
        elif mode == "html":
            handler.send_whole(
                500, "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
                "<body><h1>Internal Server Error</h1><p>数据库连接失败</p></body></html>\n")
        elif mode == "not-base64":
            handler.send_whole(200, "{\"status\":\"error\",\"msg\":\"<b>Warning</b>: ...\"}",
                               "text/html; charset=UTF-8")
        elif mode == "not-json":
            handler.send_whole(200, base64.b64encode(php_urlencode("<b>Fatal error</b>").encode()),
                               "text/html; charset=UTF-8")
        else:
            handler.send_whole(200, forum_answer(value), "text/html; charset=UTF-8")

    def _summary(self, post):
        return {
            "id": self._id(post),
            "user_id": 7,
            "user_nick_name": "测试用户",
            "user_head_sculpture": "https://forum.example/avatars/7.png",
            "study_title": post.get("title", ""),
            "study_content": post.get("text", "")[:12],
            "image_part": ["https://forum.example/uploads/%s.jpg" % post["id"]],
            "adapter_time": "刚刚",
        }

    def newest_posts(self, handler, request, body):
        pairs = raw_pairs(request["body"])
        mode = self.service.mode("list")
        if not self._credentials_ok(pairs):
            self._answer(handler, mode, {"status": "error", "msg": "非法请求", "info": []})
            return
        try:
            page = max(1, int(pairs.get("index_page", "1")))
        except ValueError:
            page = 1
        if mode == "fresh":
            newest = self._fresh_five() if page == 1 else self._fresh_list()
        else:
            posts = [] if mode == "empty" else load_posts(self.args.posts)
            newest = list(reversed(posts))
        deleted = {str(i) for i in self.service.mode("deleted") or []}
        newest = [p for p in newest if str(p["id"]) not in deleted]
        pinned = self.service.mode("pinned")
        if pinned is not None and page == 1:
            newest = [p for p in newest if str(p["id"]) == str(pinned)] + newest
        size = int(self.service.mode("page_size"))
        newest = newest[(page - 1) * size: page * size]
        self._answer(handler, mode, {"status": "success", "msg": "获取成功",
                                     "info": [self._summary(p) for p in newest]})

    def _fresh_five(self):
        with self.fresh_lock:
            first = self.fresh_next
            self.fresh_next += 5
            made = [{"id": i, "text": "自动发布的新帖子%d号" % i, "title": "新帖%d" % i}
                    for i in range(first, first + 5)]
            for post in made:
                self.fresh_posts[str(post["id"])] = post
            self.fresh_order += made
        return self._fresh_list()

    def _fresh_list(self):
        with self.fresh_lock:
            return list(reversed(self.fresh_order))

    def _hang(self, handler):
        with self.service.lock:
            self.service.modes["post"] = "ok"
        time.sleep(float(self.service.mode("hang") or 40))
        handler.drop_connection()

    def _huge(self, handler):
        # base64 of "xxx...": decodes to one long run of letters, which is no JSON.
        with self.service.lock:
            self.service.modes["post"] = "ok"
        size = int(self.service.mode("huge_bytes"))
        head = ("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
                "Content-Length: %d\r\nConnection: keep-alive\r\n\r\n" % size)
        chunk = b"eHh4" * 262144  # 1 MiB
        handler.wfile.write(head.encode("latin-1"))
        sent = 0
        while sent < size:
            piece = chunk[: size - sent]
            handler.wfile.write(piece)
            sent += len(piece)
        handler.wfile.flush()

    def one_post(self, handler, request, body):
        pairs = raw_pairs(request["query"])
        mode = self.service.take("post")
        if self.service.take_counted("failing_posts", pairs.get("id")):
            mode = "html"
        if mode == "hang-once":
            self._hang(handler)
            return
        if mode == "huge-once":
            self._huge(handler)
            return
        if not self._credentials_ok(pairs) or pairs.get("account_info") != "release":
            self._answer(handler, mode, {"status": "error", "msg": "非法请求"})
            return
        with self.fresh_lock:
            post = self.fresh_posts.get(pairs.get("id"))
        if post is None:
            post = next((p for p in load_posts(self.args.posts)
                         if str(p["id"]) == pairs.get("id")), None)
        deleted = {str(i) for i in self.service.mode("deleted") or []}
        if post is None or str(post["id"]) in deleted:
            self._answer(handler, mode, {"status": "error", "msg": "帖子不存在"})
            return
        info = self._summary(post)
        if mode != "no-text":
            info["chun_text"] = post.get("text", "")
        self._answer(handler, mode, {"status": "success", "info": info})

    def route(self, handler, request, body):
        if request["query"] == LIST_QUERY and request["method"] == "POST":
            self.newest_posts(handler, request, body)
        elif request["query"].startswith(POST_QUERY_PREFIX) and request["method"] == "GET":
            self.one_post(handler, request, body)
        else:
            handler.send_whole(404, "<html><body><h1>404 Not Found</h1></body></html>\n")


def main(argv):
    parser = argparse.ArgumentParser(description="Stand-in community-forum service")
    parser.add_argument("--posts", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--version", default="1.2.9")
    parser.add_argument("--much-id", default="1")
    parser.add_argument("--log")
    parser.add_argument("--list", default="ok")
    parser.add_argument("--post", default="ok")
    parser.add_argument("--ids", default="number")
    parser.add_argument("--page-size", type=int, default=10)
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--pinned")
    parser.add_argument("--hang", type=float, default=40)
    parser.add_argument("--huge-bytes", type=int, default=50 * 1000 * 1000)
    args = parser.parse_args(argv)
    forum = Forum(args)
    routes = {("GET", LIST_PATH): forum.route, ("POST", LIST_PATH): forum.route}
    standin_http.serve(forum.service, routes, args.port)


if __name__ == "__main__":
    main(sys.argv[1:])
