#!/usr/bin/python3
"""An SMTP server for tests: stores every message it receives in a folder.

Listens on a free loopback port and prints "PORT <n>" once it accepts
connections. Each message becomes <n>.eml (the DATA bytes as received, dot
stuffing undone) and then <n>.json (envelope and login state), so a .json file
means the message is complete. Ends when standard input closes.
"""

import argparse
import asyncio
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%06d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "authenticated": bool(session.authenticated),
            "login": session.auth_data.login.decode("utf-8", "replace")
            if isinstance(session.auth_data, LoginPassword) else "",
        }
        with open(base + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(base + ".tmp", base + ".json")
        return "250 OK stored"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        # handled=False lets aiosmtpd send its own 535 refusal.
        return AuthResult(success=ok, handled=False,
                          auth_data=auth_data if ok else None)
    return authenticate


async def serve(args):
    loop = asyncio.get_running_loop()
    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    store = Store(args.folder)
    options = {}
    if args.user:
        # The client authenticates on implicit-TLS and plain connections
        # alike; aiosmtpd would only allow AUTH after STARTTLS otherwise.
        # With --starttls that rule stays: no AUTH before the upgrade.
        options = dict(authenticator=make_authenticator(args.user, args.password),
                       auth_required=True, auth_require_tls=args.starttls)
    implicit = context
    if args.starttls:
        # Plain listener; every command but EHLO, NOOP and QUIT needs TLS first.
        options.update(tls_context=context, require_starttls=True)
        implicit = None
    server = await loop.create_server(
        lambda: SMTP(store, hostname="sink.test", loop=loop, **options),
        host="127.0.0.1", port=0, ssl=implicit)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    stopped = asyncio.Event()
    # Standard input closes when the test (or its process) goes away.
    threading.Thread(target=lambda: (sys.stdin.buffer.read(),
                                     loop.call_soon_threadsafe(stopped.set)),
                     daemon=True).start()
    await stopped.wait()
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--starttls", action="store_true")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
