#!/usr/bin/python3
"""A local authorization server for sign-in tests, on a free loopback port.

/authorize   redirects to the redirect_uri with a code and the state.
/token       trades a code (the PKCE verifier must match its S256 challenge)
             or a refresh token for an access token.
/introspect  Dovecot's token check (POST token=...): active or not.
/device      the device authorization (RFC 8628): a device code, a user code
             and /verify as the address; at /token its device code gets, by
             device mode: ok: authorization_pending twice, slow_down, then
             tokens; user: pending until /verify?user_code=C (&deny=1)
             decides; denied, expired: pending once, then access_denied or
             expired_token; pending: pending for ever; refuse, 500, broken:
             the device endpoint itself fails.
/control     GET ?mode=ok|invalid_grant|500|slow|broken&expires_in=N
             &introspect=ok|401&revoke=1&expire_access=1&rotate=1|0
             &device=MODE&device_interval=N&device_expires_in=N changes
             behaviour (rotate: each refresh issues a new refresh token and
             the old one stops working);
             GET /stats gives the counts and the last tokens as JSON;
             GET /issue?user=U makes a refresh token for U.

Prints "PORT <n>" on its first line once it listens.
"""
import base64
import hashlib
import json
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
state = {
    "mode": "ok",
    "expires_in": 3600,
    "introspect": "ok",
    "rotate": "0",
    "user": "oauth@example.test",
    "codes": {},          # code -> (challenge, redirect_uri, client_id)
    "refresh": {},        # refresh token -> user
    "access": {},         # access token -> (user, expiry)
    "token_requests": 0,
    "refresh_requests": 0,
    "introspections": 0,
    "last_access": "",
    "last_refresh": "",
    "issued": [],         # every token handed out, for the leak checks
    "device": "ok",
    "device_interval": 0,
    "device_expires_in": 600,
    "devices": {},        # device code -> its state
    "user_codes": {},     # user code -> device code
    "device_polls": [],   # seconds since the last device code was issued, per poll
    "device_fields": {},  # the last device authorization request's form
}


def id_token(user):
    def part(obj):
        return base64.urlsafe_b64encode(json.dumps(obj).encode()).rstrip(b"=").decode()
    return part({"alg": "none"}) + "." + part({"email": user}) + ".x"


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json", headers=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length", "0"))
        return dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/authorize":
            if query.get("code_challenge_method") != "S256" or not query.get("code_challenge"):
                return self.reply(400, {"error": "invalid_request"})
            code = secrets.token_urlsafe(16)
            with lock:
                state["codes"][code] = (query["code_challenge"], query.get("redirect_uri"),
                                        query.get("client_id"))
            target = query["redirect_uri"] + "?" + urllib.parse.urlencode(
                {"code": code, "state": query.get("state", "")})
            return self.reply(302, b"", "text/plain", [("Location", target)])
        if url.path == "/verify":
            # The page the user opens on the other device and types the code into.
            with lock:
                device = state["devices"].get(state["user_codes"].get(query.get("user_code")))
                if device:
                    device["approved"] = not query.get("deny")
            if not device:
                return self.reply(404, b"unknown code", "text/plain")
            return self.reply(200, b"<p>Done.</p>", "text/html")
        if url.path == "/control":
            with lock:
                for key in ("mode", "introspect", "user", "rotate", "device"):
                    if key in query:
                        state[key] = query[key]
                for key in ("expires_in", "device_interval", "device_expires_in"):
                    if key in query:
                        state[key] = int(query[key])
                if query.get("revoke"):
                    state["refresh"].clear()
                    state["access"].clear()
                if query.get("expire_access"):
                    state["access"].clear()
            return self.reply(200, {"ok": True})
        if url.path == "/stats":
            with lock:
                return self.reply(200, {k: state[k] for k in (
                    "token_requests", "refresh_requests", "introspections",
                    "last_access", "last_refresh", "issued", "device_polls",
                    "device_fields")})
        if url.path == "/issue":
            # A finished sign-in without a browser, for the tests of checks.
            refresh = secrets.token_urlsafe(24)
            with lock:
                state["refresh"][refresh] = query.get("user", state["user"])
                state["last_refresh"] = refresh
                state["issued"].append(refresh)
            return self.reply(200, {"refresh_token": refresh})
        self.reply(404, {"error": "not_found"})

    def issue(self, user):
        access = secrets.token_urlsafe(24)
        with lock:
            state["access"][access] = (user, time.time() + state["expires_in"])
            state["last_access"] = access
            state["issued"].append(access)
            return {"access_token": access, "token_type": "Bearer",
                    "expires_in": state["expires_in"]}

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        fields = self.form()
        if url.path == "/introspect":
            with lock:
                state["introspections"] += 1
                if state["introspect"] == "401":
                    return self.reply(401, {"error": "unauthorized"})
                found = state["access"].get(fields.get("token", ""))
            if found and found[1] > time.time():
                return self.reply(200, {"active": True, "username": found[0]})
            return self.reply(200, {"active": False})
        if url.path == "/device":
            return self.device_authorization(fields)
        if url.path != "/token":
            return self.reply(404, {"error": "not_found"})
        with lock:
            state["token_requests"] += 1
            mode = state["mode"]
        if mode == "500":
            return self.reply(500, {"error": "server_error"})
        if mode == "broken":
            return self.reply(200, b"{\"access_token\": ", "application/json")
        if mode == "slow":
            time.sleep(30)
        if mode == "invalid_grant":
            return self.reply(400, {"error": "invalid_grant"})
        grant = fields.get("grant_type")
        if grant == "authorization_code":
            with lock:
                entry = state["codes"].pop(fields.get("code", ""), None)
            verifier = fields.get("code_verifier", "")
            digest = base64.urlsafe_b64encode(
                hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
            if (not entry or entry[0] != digest or entry[1] != fields.get("redirect_uri")
                    or entry[2] != fields.get("client_id")):
                return self.reply(400, {"error": "invalid_grant"})
            refresh = secrets.token_urlsafe(24)
            with lock:
                user = state["user"]
                state["refresh"][refresh] = user
                state["last_refresh"] = refresh
                state["issued"].append(refresh)
            body = self.issue(user)
            body.update({"refresh_token": refresh, "id_token": id_token(user)})
            return self.reply(200, body)
        if grant == "refresh_token":
            with lock:
                state["refresh_requests"] += 1
                user = state["refresh"].get(fields.get("refresh_token", ""))
            if not user:
                return self.reply(400, {"error": "invalid_grant"})
            body = self.issue(user)
            with lock:
                if state["rotate"] == "1":
                    del state["refresh"][fields["refresh_token"]]
                    refresh = secrets.token_urlsafe(24)
                    state["refresh"][refresh] = user
                    state["last_refresh"] = refresh
                    state["issued"].append(refresh)
                    body["refresh_token"] = refresh
            return self.reply(200, body)
        if grant == "urn:ietf:params:oauth:grant-type:device_code":
            return self.device_poll(fields)
        self.reply(400, {"error": "unsupported_grant_type"})

    def device_authorization(self, fields):
        with lock:
            mode = state["device"]
            state["device_fields"] = {k: v for k, v in fields.items() if k != "client_secret"}
        if mode == "500":
            return self.reply(500, {"error": "server_error"})
        if mode == "broken":
            return self.reply(200, b"{\"device_code\": ", "application/json")
        if mode == "refuse" or not fields.get("client_id"):
            return self.reply(400, {"error": "invalid_client"})
        device_code = secrets.token_urlsafe(24)
        user_code = "%04d-%04d" % (secrets.randbelow(10000), secrets.randbelow(10000))
        base = "http://127.0.0.1:%d/verify" % self.server.server_address[1]
        with lock:
            state["devices"][device_code] = {
                "client_id": fields["client_id"], "mode": mode, "polls": 0,
                "approved": None, "issued_at": time.time()}
            state["user_codes"][user_code] = device_code
            state["device_polls"] = []
            state["issued"].append(device_code)
            body = {"device_code": device_code, "user_code": user_code,
                    "verification_uri": base,
                    "verification_uri_complete": base + "?user_code=" + user_code,
                    "expires_in": state["device_expires_in"]}
            # A negative interval: the answer names none.
            if state["device_interval"] >= 0:
                body["interval"] = state["device_interval"]
            return self.reply(200, body)

    def device_poll(self, fields):
        with lock:
            device = state["devices"].get(fields.get("device_code", ""))
            if not device or device["client_id"] != fields.get("client_id"):
                return self.reply(400, {"error": "invalid_grant"})
            device["polls"] += 1
            state["device_polls"].append(round(time.time() - device["issued_at"], 3))
            polls, mode, approved = device["polls"], device["mode"], device["approved"]
        if mode == "ok":
            answer = {1: "authorization_pending", 2: "authorization_pending",
                      3: "slow_down"}.get(polls)
        elif mode == "user":
            answer = {None: "authorization_pending", False: "access_denied"}.get(approved)
        elif mode in ("denied", "expired"):
            answer = "authorization_pending" if polls == 1 else {
                "denied": "access_denied", "expired": "expired_token"}[mode]
        else:
            answer = "authorization_pending"
        if answer:
            return self.reply(400, {"error": answer})
        refresh = secrets.token_urlsafe(24)
        with lock:
            state["devices"].pop(fields["device_code"], None)
            user = state["user"]
            state["refresh"][refresh] = user
            state["last_refresh"] = refresh
            state["issued"].append(refresh)
        body = self.issue(user)
        body.update({"refresh_token": refresh, "id_token": id_token(user)})
        return self.reply(200, body)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    # Ends with its parent: stdin closes when the test goes.
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
