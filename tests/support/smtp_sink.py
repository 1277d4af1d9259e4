#!/usr/bin/python3
"""An SMTP server for tests: stores every message it receives in a folder.

Listens on a free loopback port and prints "PORT <n>" once it accepts
connections. Each message becomes <n>.eml (the DATA bytes as received, dot
stuffing undone) and then <n>.json (envelope and login state), so a .json file
means the message is complete. Ends when standard input closes.
"""

import argparse
import asyncio
import base64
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


class TokenLogins:
    """XOAUTH2 and OAUTHBEARER, the token checked at an introspection URL."""

    def __init__(self, url):
        self.url = url

    def check(self, token):
        import urllib.error
        import urllib.parse
        import urllib.request
        data = urllib.parse.urlencode({"token": token}).encode()
        try:
            with urllib.request.urlopen(self.url, data, timeout=10) as answer:
                found = json.load(answer)
        except urllib.error.HTTPError:
            return None  # the check itself failed: temporary
        return found.get("username") if found.get("active") else ""

    async def login(self, server, args, bearer):
        if len(args) < 2:
            return AuthResult(success=False, handled=False)
        fields = base64.b64decode(args[1]).decode("utf-8", "replace").split("\x01")
        user = ""
        token = ""
        for field in fields:
            if field.startswith("user="):
                user = field[5:]
            elif field.startswith("n,a="):
                user = field[4:].rstrip(",").replace("=2C", ",").replace("=3D", "=")
            elif field.startswith("auth=Bearer "):
                token = field[12:]
        owner = self.check(token)
        if owner is None:
            await server.push("454 4.7.0 Temporary authentication failure")
            return AuthResult(success=False, handled=True)
        if owner and owner == user:
            return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))
        # The error challenge first; the refusal follows the client's answer.
        await server.challenge_auth(json.dumps(
            {"status": "invalid_token", "schemes": "bearer", "scope": "mail"}))
        return AuthResult(success=False, handled=False)

    async def auth_XOAUTH2(self, server, args):
        return await self.login(server, args, False)

    async def auth_OAUTHBEARER(self, server, args):
        return await self.login(server, args, True)


class TokenStore(Store, TokenLogins):
    def __init__(self, folder, url):
        Store.__init__(self, folder)
        TokenLogins.__init__(self, url)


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
    store = TokenStore(args.folder, args.introspect) if args.introspect else Store(args.folder)
    options = {}
    if args.introspect:
        options = dict(auth_required=True, auth_require_tls=False)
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
    parser.add_argument("--introspect")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
