#!/usr/bin/env python3
"""The program's update server as the real-PowerShell update-check cases meet it: real HTTP on
127.0.0.1, a fixed reply per path. Prints its port on the first line, then serves until it
is stopped or its standard input closes."""
import http.server
import sys
import threading
import time

# path: (status, content type, body, seconds to wait before answering)
REPLIES = {
    "/zelmusb/version.json": (200, "application/json",
                              '{"version":"2.6.0","url":"https://zelm.example/download/2.6.0"}', 0),
    "/same/version.json": (200, "application/json; charset=utf-8",
                           '{"version":" 2.5.9 ","url":"https://zelm.example/"}', 0),
    "/odd-url/version.json": (200, "application/json",
                              '{"version":"3.0","url":"javascript:alert(1)","note":"\u0646\u0633\u062e\u0629"}', 0),
    "/page/version.json": (200, "text/html", "<html><body>Not here</body></html>", 0),
    "/beta/version.json": (200, "application/json", '{"version":"2.6.0-beta"}', 0),
    "/slow/version.json": (200, "application/json", '{"version":"9.9.9"}', 6),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        reply = REPLIES.get(self.path)
        if reply is None:
            self.send_error(404, "Not Found")
            return
        status, content_type, body, delay = reply
        time.sleep(delay)
        data = body.encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes it, or ends, to stop the server
    server.shutdown()


if __name__ == "__main__":
    main()
