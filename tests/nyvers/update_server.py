"""The maker's web server for tests: serves a folder on 127.0.0.1 with Last-Modified.

Usage: update_server.py <folder>. Prints "PORT <n>" when it listens.
Names listed in <folder>/_missing answer 404 with a Last-Modified header; names listed in
<folder>/_drop send their headers and half their body, then the connection is cut; names
in <folder>/_html answer 200 with an HTML error page (as a misconfigured server does); names
in <folder>/_slow send their body 1 KB every 50 ms.
"""
import email.utils
import http.server
import os
import socketserver
import sys
import threading
import time

ROOT = os.path.abspath(sys.argv[1])


def listed(kind, name):
    try:
        with open(os.path.join(ROOT, kind)) as f:
            return name in f.read().split()
    except OSError:
        return False


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.lstrip("/")
        if listed("_missing", name):
            self.send_response(404)
            self.send_header("Last-Modified", email.utils.formatdate(usegmt=True))
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not here\n")
            return
        if listed("_html", name):
            path = os.path.join(ROOT, name)
            page = b"<html><body><h1>503 Service Unavailable</h1></body></html>\n"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Last-Modified",
                             email.utils.formatdate(os.path.getmtime(path), usegmt=True))
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        if listed("_slow", name):
            path = os.path.join(ROOT, name)
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Last-Modified",
                             email.utils.formatdate(os.path.getmtime(path), usegmt=True))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for i in range(0, len(body), 1024):
                    self.wfile.write(body[i:i + 1024])
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
            return
        if listed("_drop", name):
            path = os.path.join(ROOT, name)
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Last-Modified",
                             email.utils.formatdate(os.path.getmtime(path), usegmt=True))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def end_with_the_test():
    # The test holds our standard input open; when it ends, even by kill -9, the pipe
    # closes and the server goes too instead of being left behind.
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os._exit(0)


threading.Thread(target=end_with_the_test, daemon=True).start()
httpd = Server(("127.0.0.1", 0), Handler)
print("PORT", httpd.server_address[1], flush=True)
httpd.serve_forever()
