#!/usr/bin/env python3
"""A stand-in OAuth 2 token endpoint for tests, on 127.0.0.1 only.

Prints "PORT <n>" once listening. Every request is appended to the record
file given as the first argument, one JSON object a line (method, path,
content type, body). The path picks the answer:
  /ok          200 with access_token, token_type and expires_in 3600
  /basic       as /ok; the metadata names it as the token endpoint that
               takes client_secret_basic only
  /noexp       200 with access_token and token_type only
  /slow        as /ok, after a pause, so concurrent callers overlap
  /unauthorized 401 with an OAuth error and its description
  /noaccess    200 without access_token
  /stringexp   200 with expires_in as a JSON string
Each token is "tok-<n>", n counting the requests answered. GET
/.well-known/oauth-authorization-server answers with that metadata; GETs are
not recorded.
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RECORD = sys.argv[1]
LOCK = threading.Lock()
COUNT = [0]


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        with LOCK:
            COUNT[0] += 1
            n = COUNT[0]
            with open(RECORD, "a", encoding="utf-8") as record:
                record.write(json.dumps({"method": self.command, "path": self.path,
                                         "content_type": self.headers.get("Content-Type"),
                                         "authorization": self.headers.get("Authorization"),
                                         "body": body}) + "\n")
        token = "tok-%d" % n
        answers = {
            "/ok": (200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600}),
            "/slow": (200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600}),
            "/noexp": (200, {"access_token": token, "token_type": "Bearer"}),
            "/basic": (200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600}),
            "/unauthorized": (401, {"error": "invalid_client", "error_description": "Client authentication failed"}),
            "/noaccess": (200, {"token_type": "Bearer"}),
            "/stringexp": (200, {"access_token": token, "expires_in": "3600"}),
        }
        status, payload = answers.get(self.path, (404, {"error": "not_found"}))
        if self.path == "/slow":
            time.sleep(0.5)
        data = json.dumps(payload).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path != "/.well-known/oauth-authorization-server":
            self.send_error(404)
            return
        base = "http://" + self.headers.get("Host")
        data = json.dumps({"issuer": base, "token_endpoint": base + "/basic",
                           "token_endpoint_auth_methods_supported": ["client_secret_basic"]}).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
