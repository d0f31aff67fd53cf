"""An https server on 127.0.0.1 for the redirect tests.

Usage: tls_redirect_server.py <certfile> <keyfile> <plain http port>. Prints "PORT <n>".
/ok answers 200 with "new help"; /to-http redirects to the plain server's
/kvhelp-new.chm; /to-https redirects to /ok on this server.
"""
import http.server
import ssl
import sys

CERT, KEY, PLAIN = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/ok":
            body = b"new help"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        target = {"/to-http": "http://127.0.0.1:%s/kvhelp-new.chm" % PLAIN,
                  "/to-https": "/ok"}.get(self.path)
        self.send_response(302 if target else 404)
        if target:
            self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()


httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
print("PORT", httpd.server_address[1], flush=True)
httpd.serve_forever()
