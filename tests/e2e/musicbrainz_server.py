#!/usr/bin/env python3
"""A stand-in for MusicBrainz's web service and the Cover Art Archive, for the
whole-program tests: it serves recorded replies and logs every request.

Usage: musicbrainz_server.py FOLDER

It listens on 127.0.0.1 on a free port, which it writes to FOLDER/port once it
listens. FOLDER/routes.json (read anew for every request, so a test can change
it between requests) is a list of routes, the first that fits a request
answering it:

  [{"path": "/ws/2/discid/", "query_has": "toc=", "replies": [REPLY, ...]}, ...]

"name" (optional) keeps the route's count of replies given when the file is
changed, "path" is the start of the request's path, "query_has" (optional) a text its
query must hold, "query_lacks" (optional) one it must not. The replies are
given in turn, the last one again and again. A reply is
{"status": 200, "headers": {...}, "body": FILE} with the body read from FOLDER
("body_repeat": [TEXT, N] makes TEXT N times over instead). In a body,
@DISCID@ becomes the last part of the request's path. A request no route fits
gets 404. In a header, @PORT@ becomes the server's port.

Every request is logged to FOLDER/requests.log as one JSON line: the time
(seconds, monotonic), the Host header, the path, the query and the
User-Agent; once the reply
has been sent, a line {"done": N} follows for request N.
"""

import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

folder = sys.argv[1]
lock = threading.Lock()
served = {}  # route index -> replies given
count = 0


def log(entry):
    with open(os.path.join(folder, "requests.log"), "a") as out:
        out.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        global count
        parts = urlsplit(self.path)
        with lock:
            count += 1
            number = count
            log({"n": number, "t": time.monotonic(), "host": self.headers.get("Host", ""), "path": parts.path,
                 "query": parts.query, "ua": self.headers.get("User-Agent", "")})
            with open(os.path.join(folder, "routes.json")) as routes_file:
                routes = json.load(routes_file)
            reply = None
            for index, route in enumerate(routes):
                if not parts.path.startswith(route["path"]):
                    continue
                if "query_has" in route and route["query_has"] not in parts.query:
                    continue
                if "query_lacks" in route and route["query_lacks"] in parts.query:
                    continue
                key = route.get("name", index)
                given = served.get(key, 0)
                served[key] = given + 1
                reply = route["replies"][min(given, len(route["replies"]) - 1)]
                break
        if reply is None:
            reply = {"status": 404, "body_text": '{"error": "Not Found"}'}
        if "body" in reply:
            with open(os.path.join(folder, reply["body"]), "rb") as body_file:
                body = body_file.read()
        elif "body_repeat" in reply:
            text, times = reply["body_repeat"]
            body = text.encode() * times
        else:
            body = reply.get("body_text", "").encode()
        body = body.replace(b"@DISCID@", parts.path.rsplit("/", 1)[-1].encode())
        self.send_response(reply.get("status", 200))
        headers = reply.get("headers", {})
        for name, value in headers.items():
            self.send_header(name, value.replace("@PORT@", str(self.server.server_address[1])))
        if "Content-Type" not in headers:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass
        with lock:
            log({"done": number})

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))


# A server started again numbers its requests on from those logged before.
if os.path.exists(os.path.join(folder, "requests.log")):
    with open(os.path.join(folder, "requests.log")) as earlier:
        count = sum(1 for line in earlier if '"path"' in line)

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as port_file:
    port_file.write("%d\n" % server.server_address[1])
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
