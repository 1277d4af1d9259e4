#!/usr/bin/python3
"""Web side of the settings-finder tests: an HTTPS server and an HTTP proxy
on free loopback ports.

Documents live under --root: https/<host>/<path> is served over HTTPS to the
proxy's CONNECT tunnels for <host>, http/<host>/<path> to plain requests
through the proxy. A file named HANG in a host's folder makes that host accept
and never answer; a file named UNTRUSTED makes it present a certificate from
--other-cert (one no test trusts). Prints "PORTS <https> <proxy>" once both
listen; ends when standard input closes.
"""
import argparse
import http.server
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time

args = None


def host_folder(kind, host):
    host = host.split(':')[0].lower()
    if not host or '/' in host or host.startswith('.'):
        return None
    folder = os.path.join(args.root, kind, host)
    return folder if os.path.isdir(folder) else None


def serve_file(handler, kind, host, path):
    folder = host_folder(kind, host)
    if folder and os.path.exists(os.path.join(folder, 'HANG')):
        time.sleep(3600)
        return
    path = path.split('?')[0]
    file = os.path.normpath(os.path.join(folder or '/nonexistent', path.lstrip('/')))
    if not folder or not file.startswith(folder + os.sep) or not os.path.isfile(file):
        handler.send_error(404)
        return
    with open(file, 'rb') as f:
        body = f.read()
    handler.send_response(200)
    handler.send_header('Content-Type', 'text/xml')
    handler.send_header('Content-Length', str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


class Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *a):
        pass


class HttpsHandler(Quiet):
    def do_GET(self):
        serve_file(self, 'https', self.headers.get('Host', ''), self.path)


class ProxyHandler(Quiet):
    def do_GET(self):
        # A plain request through a proxy names the whole address.
        if not self.path.startswith('http://'):
            self.send_error(400)
            return
        rest = self.path[len('http://'):]
        host, _, path = rest.partition('/')
        serve_file(self, 'http', host, '/' + path)

    def do_CONNECT(self):
        host = self.path.rsplit(':', 1)[0]
        if not host_folder('https', host):
            self.send_error(502)  # as a proxy answers for a name it cannot reach
            return
        upstream = socket.create_connection(('127.0.0.1', https_port))
        self.send_response(200, 'Connection established')
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(sockets, [], [], 60)
                if not ready:
                    break
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global args, https_port
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--other-cert', required=True)
    parser.add_argument('--other-key', required=True)
    args = parser.parse_args()

    trusted = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    trusted.load_cert_chain(args.cert, args.key)
    other = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    other.load_cert_chain(args.other_cert, args.other_key)

    def pick(sock, name, context):
        folder = host_folder('https', name or '')
        if folder and os.path.exists(os.path.join(folder, 'UNTRUSTED')):
            sock.context = other

    trusted.sni_callback = pick

    class TlsServer(Server):
        def get_request(self):
            sock, address = self.socket.accept()
            sock.settimeout(30)
            try:
                return trusted.wrap_socket(sock, server_side=True), address
            except (ssl.SSLError, OSError):
                sock.close()
                raise OSError('handshake failed')

    https = TlsServer(('127.0.0.1', 0), HttpsHandler)
    https_port = https.server_address[1]
    proxy = Server(('127.0.0.1', 0), ProxyHandler)
    for server in (https, proxy):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print('PORTS %d %d' % (https_port, proxy.server_address[1]), flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == '__main__':
    main()
