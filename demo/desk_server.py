#!/usr/bin/python3
"""A small demo help desk for trying KELDAN Ruvu on one machine.

It serves, on a loopback address only:

  GET  /app                      the sign-in page, or the desk page once signed in
  POST /app/sign-in              any non-empty email and password; sets the session cookie
  POST /app/sign-out             clears the session
  GET  /app/conversations/<n>    one conversation (n: ASCII digits only)
  GET  /app/notifications        the notification feed (JSON; 401 without a session)

Feed answer: {"account_id":7,"user_id":42,"latest":L,"events":[...]}, where the events
are those with an id above the query parameter "after" (all retained events when it is
absent), oldest first, and L is the newest event id (0 when there is none). A background
thread adds one event every --event-interval seconds; the last 200 events are kept
(--keep-events). --desk-page FILE serves that HTML as the signed-in desk page (bench/).

With --test-controls, the end-to-end tests steer it through JSON endpoints:

  POST /__test/event        append an event; body members override the generated ones
                            (null removes a member); answers the event
  POST /__test/config       {"auto_sign_in": bool, "account_id": int, "user_id": int}
  GET  /__test/requests     the recent requests: method, path with query, whether a
                            session cookie came and whether it was valid, Accept header
  POST /__test/feed-status  {"status": 500} makes the feed answer with that HTTP status;
                            {"status": null} restores it
  POST /__test/feed-body    {"body": "<html>…", "content_type": "text/html"} makes the feed
                            answer 200 with that body; {"body": null} restores it
  POST /__test/page         {"path": "/app/…", "html": "…"} serves that page at that path
                            (the query is ignored), signed in or not; {"html": null} removes it;
                            with "realm": "…" it asks for HTTP authentication (401 and a
                            Basic challenge) unless the request carries credentials; with
                            "headers": {…} those headers go with it; with "held": true it is
                            an event stream that stays open (a comment every second) until
                            the client closes it;
                            "content_type": "…" serves it as that type instead of HTML

Standard library only. Run it with /usr/bin/python3 demo/desk_server.py --help.
"""

from __future__ import annotations

import argparse
import collections
import html
import http.cookies
import http.server
import ipaddress
import json
import os
import random
import re
import secrets
import signal
import socket
import sys
import threading
import time
import urllib.parse

from http_answer import send

SESSION_COOKIE = "desk_session"
SESSION_MAX_AGE = 7 * 24 * 3600
MAX_EVENTS = 200
MAX_LOGGED_REQUESTS = 500
MAX_BODY = 64 * 1024
BUSINESS = "Northwind Outfitters"
CONVERSATION_PATH = re.compile(r"^/app/conversations/([0-9]+)$")
# Where a sign-in may send the browser afterwards: the desk or one conversation.
SIGN_IN_TARGET = re.compile(r"^/app(/conversations/[0-9]+)?$")

CUSTOMERS = [
    "Amara Okafor", "Lukas Brandt", "Sofia Marchetti", "Hiroshi Tanaka", "Priya Raman",
    "Mateo Alvarez", "Ingrid Solberg", "Chloé Dubois", "Kwame Mensah", "Elena Petrova",
    "Noah Fischer", "Aisha Rahman", "Tomás Silva", "Grace O'Neill", "Yusuf Demir",
]
SUBJECTS = {
    "new_chat": [
        "Is the trail jacket waterproof?", "Do you ship to Norway?",
        "Question about sizing for hiking boots", "Can I change my delivery address?",
        "Looking for a tent for two", "Discount code not accepted at checkout",
    ],
    "new_ticket": [
        "Order #48213 arrived damaged", "Refund for returned backpack",
        "Wrong colour delivered", "Invoice needed for order #51877",
        "Zip broke after two weeks", "Parcel stuck in transit",
    ],
    "reply": [
        "Thanks, that worked!", "I've attached the photos you asked for",
        "Still waiting for the courier", "Could you send the return label again?",
        "The replacement fits perfectly", "Any update on this?",
    ],
}
MESSAGES = [
    "Hi! I ordered last week and wanted to check on something.",
    "Thanks for getting back to me so quickly.",
    "Could you confirm when this will be sorted?",
    "Great, I appreciate the help.",
]
AGENT_REPLIES = [
    "Hello, thanks for reaching out to Northwind Outfitters. Let me look into it.",
    "I've checked your order and updated it for you.",
    "You're welcome! Anything else I can help with?",
]


class DeskState:
    """Everything the desk remembers, shared by the request threads and the event timer."""

    def __init__(self, auto_sign_in: bool, keep_events: int = MAX_EVENTS) -> None:
        self.lock = threading.Lock()
        self.auto_sign_in = auto_sign_in
        self.account_id = 7
        self.user_id = 42
        self.sessions: dict[str, str] = {}  # token -> email
        self.events: collections.deque[tuple[int, dict]] = collections.deque(maxlen=keep_events)
        self.last_id = 0
        self.next_conversation = 1001
        self.feed_status: int | None = None
        self.feed_body: tuple[bytes, str] | None = None
        self.pages: dict[str, bytes] = {}
        self.page_realms: dict[str, str] = {}  # pages behind HTTP authentication
        self.page_headers: dict[str, dict] = {}  # further headers of a page's answer
        self.held_pages: set[str] = set()  # event streams kept open
        self.page_types: dict[str, str] = {}  # pages served as something other than HTML
        self.desk_page_html: bytes | None = None  # --desk-page: served instead of the desk
        self.requests: collections.deque[dict] = collections.deque(maxlen=MAX_LOGGED_REQUESTS)
        self.request_count = 0
        self.random = random.Random()

    def _generated_event(self) -> dict:
        rnd = self.random
        # Conversations this desk opened itself, with the customer who opened each.
        opened = {e["path"]: e["customer"] for _, e in self.events
                  if e.get("kind") in ("new_chat", "new_ticket")
                  and isinstance(e.get("path"), str) and isinstance(e.get("customer"), str)}
        # A few conversations first; after that, a customer reply one time in three.
        if len(opened) >= 3 and rnd.random() < 1 / 3:
            path, customer = rnd.choice(sorted(opened.items()))
            return {"kind": "reply", "path": path, "business": BUSINESS, "customer": customer,
                    "subject": rnd.choice(SUBJECTS["reply"])}
        kind = rnd.choice(["new_chat", "new_ticket"])
        path = f"/app/conversations/{self.next_conversation}"
        self.next_conversation += 1
        return {"kind": kind, "path": path, "business": BUSINESS,
                "customer": rnd.choice(CUSTOMERS), "subject": rnd.choice(SUBJECTS[kind])}

    def add_event(self, overrides: dict | None = None) -> dict:
        """Appends one event. The feed orders and filters by the server's own sequence
        number; an "id" member in the overrides changes only what the event shows."""
        with self.lock:
            self.last_id += 1
            event = {"id": self.last_id, **self._generated_event()}
            for key, value in (overrides or {}).items():
                if value is None:
                    event.pop(key, None)
                else:
                    event[key] = value
            self.events.append((self.last_id, event))
            return dict(event)

    def feed(self, after: int | None) -> dict:
        with self.lock:
            events = [dict(e) for seq, e in self.events if after is None or seq > after]
            return {
                "account_id": self.account_id,
                "user_id": self.user_id,
                "latest": self.last_id,
                "events": events,
            }

    def conversations(self, limit: int = 8) -> list[dict]:
        """The most recent conversation of each path, newest first."""
        with self.lock:
            seen: dict[str, dict] = {}
            for _, e in reversed(self.events):
                path = e.get("path")
                if isinstance(path, str) and CONVERSATION_PATH.match(path) and path not in seen:
                    seen[path] = dict(e)
            return list(seen.values())[:limit]

    def conversation_event(self, path: str) -> dict | None:
        with self.lock:
            for _, e in reversed(self.events):
                if e.get("path") == path:
                    return dict(e)
        return None

    def new_session(self, email: str) -> str:
        token = secrets.token_urlsafe(32)
        with self.lock:
            self.sessions[token] = email
        return token

    def end_session(self, token: str | None) -> None:
        with self.lock:
            if token:
                self.sessions.pop(token, None)

    def session_email(self, token: str | None) -> str | None:
        with self.lock:
            return self.sessions.get(token) if token else None

    def log_request(self, entry: dict) -> None:
        with self.lock:
            self.request_count += 1
            self.requests.append({"n": self.request_count, **entry})


def page(title: str, body: str, script: str = "") -> bytes:
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(title)}</title>
<style>
  body {{ font-family: system-ui, sans-serif; margin: 0; background: #f4f5f7; color: #1f2328; }}
  header {{ background: #1d3b53; color: #fff; padding: 14px 28px; display: flex;
           justify-content: space-between; align-items: center; }}
  header h1 {{ font-size: 18px; margin: 0; font-weight: 600; }}
  main {{ max-width: 760px; margin: 28px auto; padding: 0 20px; }}
  .card {{ background: #fff; border-radius: 8px; padding: 20px 24px; margin-bottom: 18px;
          box-shadow: 0 1px 3px rgba(0,0,0,.08); }}
  label {{ display: block; margin: 12px 0 4px; font-size: 14px; }}
  input {{ width: 100%; box-sizing: border-box; padding: 8px 10px; font-size: 15px;
          border: 1px solid #c9ced6; border-radius: 6px; }}
  button {{ margin-top: 16px; padding: 8px 18px; font-size: 15px; border: 0; border-radius: 6px;
           background: #2f6fdd; color: #fff; cursor: pointer; }}
  header button {{ margin: 0; background: #35597a; }}
  ul {{ list-style: none; padding: 0; margin: 0; }}
  li {{ padding: 10px 0; border-bottom: 1px solid #eceef1; }}
  li:last-child {{ border-bottom: 0; }}
  .kind {{ font-size: 12px; color: #59636e; text-transform: uppercase; letter-spacing: .04em; }}
  .muted {{ color: #59636e; font-size: 14px; }}
  .error {{ color: #b3261e; }}
  .msg {{ margin: 10px 0; padding: 10px 14px; border-radius: 8px; background: #eef1f5; }}
  .msg.agent {{ background: #e3efff; margin-left: 60px; }}
  a {{ color: #2f6fdd; }}
</style>
</head>
<body>
{body}
{script}
</body>
</html>
""".encode("utf-8")


KIND_LABELS = {"new_chat": "New chat", "new_ticket": "New ticket", "reply": "Customer reply"}


def text_of(event: dict, key: str, fallback: str) -> str:
    value = event.get(key)
    return value if isinstance(value, str) else fallback


def sign_in_page(auto: bool, target: str, error: str = "") -> bytes:
    # The automatic sign-in fills the form with demo values and submits it as a
    # browser would, so the desk sets a real session cookie.
    script = ""
    if auto:
        script = """<script>
window.addEventListener('load', () => {
  const form = document.getElementById('sign-in');
  form.elements.email.value = 'agent@northwind.example';
  form.elements.password.value = 'demo';
  form.submit();
});
</script>"""
    error_html = f'<p class="error">{html.escape(error)}</p>' if error else ""
    body = f"""<header><h1>Demo desk</h1></header>
<main>
  <div class="card">
    <h2>Sign in</h2>
    <p class="muted">This is a demo desk: any email address and password will do.</p>
    {error_html}
    <form id="sign-in" method="post" action="/app/sign-in">
      <input type="hidden" name="next" value="{html.escape(target)}">
      <label for="email">Email</label>
      <input id="email" name="email" type="email" autocomplete="username" required>
      <label for="password">Password</label>
      <input id="password" name="password" type="password" autocomplete="current-password" required>
      <button type="submit">Sign in</button>
    </form>
  </div>
</main>"""
    return page("Demo desk — sign in", body, script)


def desk_page(email: str, conversations: list[dict]) -> bytes:
    items = []
    for e in conversations:
        kind = text_of(e, "kind", "reply")
        items.append(
            f'<li><div class="kind">{html.escape(KIND_LABELS.get(kind, "Customer reply"))}</div>'
            f'<a href="{html.escape(e["path"])}">{html.escape(text_of(e, "subject", "New message"))}</a>'
            f'<div class="muted">{html.escape(text_of(e, "customer", "Customer"))}</div></li>'
        )
    listing = "\n".join(items) or '<li class="muted">No conversations yet. New ones arrive every few seconds.</li>'
    body = f"""<header>
  <h1>Demo desk · {html.escape(BUSINESS)}</h1>
  <form method="post" action="/app/sign-out"><button type="submit">Sign out</button></form>
</header>
<main>
  <p id="signed-in">Signed in as {html.escape(email)}</p>
  <div class="card">
    <h2>Recent conversations</h2>
    <ul id="conversations">
{listing}
    </ul>
  </div>
  <div class="card">
    <h2>Elsewhere</h2>
    <ul>
      <li><a id="external-link" href="https://www.example.com/northwind">Northwind Outfitters website</a></li>
      <li><a id="new-window-link" href="https://www.example.org/help" target="_blank">Help centre (new window)</a></li>
      <li><a id="mail-link" href="mailto:support@northwind.example">support@northwind.example</a></li>
    </ul>
  </div>
</main>"""
    return page("Demo desk", body)


def conversation_page(number: str, event: dict | None) -> bytes:
    rnd = random.Random(number)  # the same conversation reads the same on every visit
    customer = text_of(event, "customer", rnd.choice(CUSTOMERS)) if event else rnd.choice(CUSTOMERS)
    kind = text_of(event, "kind", "reply") if event else rnd.choice(list(SUBJECTS))
    subject = (
        text_of(event, "subject", "New message") if event else rnd.choice(SUBJECTS.get(kind, SUBJECTS["reply"]))
    )
    messages = [
        f'<div class="msg"><strong>{html.escape(customer)}</strong><p>{html.escape(subject)}</p></div>',
        f'<div class="msg agent"><strong>You</strong><p>{html.escape(rnd.choice(AGENT_REPLIES))}</p></div>',
        f'<div class="msg"><strong>{html.escape(customer)}</strong><p>{html.escape(rnd.choice(MESSAGES))}</p></div>',
    ]
    body = f"""<header><h1>Demo desk · {html.escape(BUSINESS)}</h1></header>
<main>
  <p><a href="/app">← All conversations</a></p>
  <div class="card">
    <h2 id="conversation-title">Conversation #{html.escape(number)}: {html.escape(subject)}</h2>
    {''.join(messages)}
  </div>
</main>"""
    return page(f"Conversation #{number} · Demo desk", body)


class DeskHandler(http.server.BaseHTTPRequestHandler):
    server_version = "DemoDesk/1.0"
    protocol_version = "HTTP/1.1"
    timeout = 30  # an idle kept-alive connection lets its thread go after this
    # Headers and body go out as two writes: without this, Nagle's algorithm holds the body
    # back until the client's delayed acknowledgement (40 ms on every answer).
    disable_nagle_algorithm = True

    # Set by make_server on the subclass.
    state: DeskState
    test_controls: bool
    verbose: bool

    def log_message(self, format: str, *args) -> None:  # noqa: A002 (base-class name)
        if self.verbose:
            sys.stderr.write("desk: %s - %s\n" % (self.address_string(), format % args))

    # ---- helpers -------------------------------------------------------------------

    def _session_token(self) -> str | None:
        header = self.headers.get("Cookie")
        if not header:
            return None
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(header)
        except http.cookies.CookieError:
            return None
        morsel = cookies.get(SESSION_COOKIE)
        return morsel.value if morsel else None

    def _send(self, status: int, body: bytes, content_type: str, headers: dict | None = None) -> None:
        send(self, status, body, content_type, headers)

    def _html(self, status: int, body: bytes, headers: dict | None = None) -> None:
        self._send(status, body, "text/html; charset=utf-8", headers)

    def _json(self, status: int, value, headers: dict | None = None) -> None:
        self._send(status, json.dumps(value, separators=(",", ":")).encode("utf-8"), "application/json", headers)

    def _redirect(self, location: str, headers: dict | None = None) -> None:
        self._send(303, b"", "text/plain", {"Location": location, **(headers or {})})

    def _not_found(self) -> None:
        self._send(404, b"Not found\n", "text/plain; charset=utf-8")

    def _read_body(self) -> bytes | None:
        """The request body, or None after answering 411/413 for an unusable length."""
        length_text = self.headers.get("Content-Length", "0")
        try:
            length = int(length_text)
        except ValueError:
            self._send(411, b"Bad Content-Length\n", "text/plain")
            return None
        if length < 0 or length > MAX_BODY:
            self._send(413, b"Body too large\n", "text/plain")
            return None
        return self.rfile.read(length) if length else b""

    def _read_json(self) -> dict | None:
        body = self._read_body()
        if body is None:
            return None
        try:
            value = json.loads(body.decode("utf-8") or "{}")
        except (UnicodeDecodeError, json.JSONDecodeError):
            value = None
        if not isinstance(value, dict):
            self._json(400, {"error": "expected a JSON object"})
            return None
        return value

    def _record(self, token: str | None) -> None:
        if self.path.startswith("/__test/"):
            return  # the tests' own calls would only crowd the log
        self.state.log_request({
            "method": self.command,
            "path": self.path,
            "session_cookie": token is not None,
            "signed_in": self.state.session_email(token) is not None,
            "accept": self.headers.get("Accept"),
            "time": time.time(),
        })

    # ---- routing -------------------------------------------------------------------

    def do_GET(self) -> None:  # noqa: N802 (base-class name)
        token = self._session_token()
        self._record(token)
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        with self.state.lock:
            stand_in = self.state.pages.get(path) if self.test_controls else None
            realm = self.state.page_realms.get(path) if self.test_controls else None
            headers = self.state.page_headers.get(path) if self.test_controls else None
            held = self.test_controls and path in self.state.held_pages
            page_type = self.state.page_types.get(path, "text/html; charset=utf-8")
        if stand_in is not None and realm is not None and not self.headers.get("Authorization"):
            self._html(401, b"Sign in first\n",
                       {"WWW-Authenticate": f'Basic realm="{realm}"'})
        elif stand_in is not None and held:
            self._hold_stream()
        elif stand_in is not None:
            self._send(200, stand_in, page_type, headers)
        elif path == "/":
            self._redirect("/app")
        elif path == "/app":
            self._get_app(token)
        elif path == "/app/notifications":
            self._get_feed(token, url.query)
        elif path.startswith("/app/conversations/"):
            self._get_conversation(token, path)
        elif path == "/__test/requests" and self.test_controls:
            with self.state.lock:
                self._json(200, list(self.state.requests))
        else:
            self._not_found()

    def do_HEAD(self) -> None:  # noqa: N802
        self.do_GET()

    def do_POST(self) -> None:  # noqa: N802
        token = self._session_token()
        self._record(token)
        path = urllib.parse.urlsplit(self.path).path
        if path == "/app/sign-in":
            self._sign_in()
        elif path == "/app/sign-out":
            self._read_body()
            self.state.end_session(token)
            self._redirect("/app", {"Set-Cookie": f"{SESSION_COOKIE}=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0"})
        elif path.startswith("/__test/") and self.test_controls:
            self._test_control(path)
        else:
            self._not_found()

    def _hold_stream(self) -> None:
        """An event stream that never ends: a comment every second until the client goes."""
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.close_connection = True
        try:
            while True:
                self.wfile.write(b": held\n\n")
                self.wfile.flush()
                time.sleep(1)
        except OSError:
            pass  # the client closed it

    # ---- desk pages ----------------------------------------------------------------

    def _get_app(self, token: str | None) -> None:
        email = self.state.session_email(token)
        if email is None:
            self._html(200, sign_in_page(self.state.auto_sign_in, "/app"))
        else:
            self._html(200, self.state.desk_page_html or desk_page(email, self.state.conversations()))

    def _get_conversation(self, token: str | None, path: str) -> None:
        match = CONVERSATION_PATH.match(path)
        if not match:
            self._not_found()
        elif self.state.session_email(token) is None:
            self._html(200, sign_in_page(self.state.auto_sign_in, path))
        else:
            self._html(200, conversation_page(match.group(1), self.state.conversation_event(path)))

    def _sign_in(self) -> None:
        body = self._read_body()
        if body is None:
            return
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
        email = form.get("email", [""])[0].strip()
        password = form.get("password", [""])[0]
        target = form.get("next", ["/app"])[0]
        if not SIGN_IN_TARGET.match(target):
            target = "/app"
        if not email or not password:
            self._html(400, sign_in_page(False, target, "Enter an email address and a password."))
            return
        token = self.state.new_session(email)
        cookie = f"{SESSION_COOKIE}={token}; HttpOnly; SameSite=Lax; Path=/; Max-Age={SESSION_MAX_AGE}"
        self._redirect(target, {"Set-Cookie": cookie})

    def _get_feed(self, token: str | None, query: str) -> None:
        with self.state.lock:
            forced = self.state.feed_status
            body = self.state.feed_body
        if body is not None:
            self._send(200, body[0], body[1])
            return
        if forced is not None:
            self._json(forced, {"error": f"status {forced} set by the test controls"})
            return
        if self.state.session_email(token) is None:
            self._json(401, {"error": "not signed in"})
            return
        params = urllib.parse.parse_qs(query)
        after = None
        if "after" in params:
            try:
                after = int(params["after"][0])
            except ValueError:
                self._json(400, {"error": "after must be an integer"})
                return
        self._json(200, self.state.feed(after))

    # ---- test controls -------------------------------------------------------------

    def _test_control(self, path: str) -> None:
        data = self._read_json()
        if data is None:
            return
        if path == "/__test/event":
            self._json(200, self.state.add_event(data))
        elif path == "/__test/config":
            with self.state.lock:
                if "auto_sign_in" in data:
                    self.state.auto_sign_in = bool(data["auto_sign_in"])
                for key in ("account_id", "user_id"):
                    if key in data:
                        setattr(self.state, key, int(data[key]))
                current = {
                    "auto_sign_in": self.state.auto_sign_in,
                    "account_id": self.state.account_id,
                    "user_id": self.state.user_id,
                }
            self._json(200, current)
        elif path == "/__test/feed-status":
            status = data.get("status")
            if status is not None and not (isinstance(status, int) and 200 <= status <= 599):
                self._json(400, {"error": "status must be an HTTP status code or null"})
                return
            with self.state.lock:
                self.state.feed_status = status
            self._json(200, {"status": status})
        elif path == "/__test/feed-body":
            body = data.get("body")
            with self.state.lock:
                self.state.feed_body = (None if body is None else
                                        (str(body).encode("utf-8"),
                                         str(data.get("content_type", "text/html; charset=utf-8"))))
            self._json(200, {"body": body})
        elif path == "/__test/page":
            page_path = str(data.get("path", ""))
            if not page_path.startswith("/app"):
                self._json(400, {"error": "path must start with /app"})
                return
            headers = data.get("headers")
            if headers is not None and not (isinstance(headers, dict) and all(
                    isinstance(k, str) and isinstance(v, str) for k, v in headers.items())):
                self._json(400, {"error": "headers must map names to texts"})
                return
            with self.state.lock:
                self.state.page_realms.pop(page_path, None)
                self.state.page_headers.pop(page_path, None)
                self.state.held_pages.discard(page_path)
                self.state.page_types.pop(page_path, None)
                if data.get("html") is None:
                    self.state.pages.pop(page_path, None)
                else:
                    self.state.pages[page_path] = str(data["html"]).encode("utf-8")
                    if data.get("realm") is not None:
                        self.state.page_realms[page_path] = str(data["realm"])
                    if headers:
                        self.state.page_headers[page_path] = dict(headers)
                    if data.get("held"):
                        self.state.held_pages.add(page_path)
                    if data.get("content_type") is not None:
                        self.state.page_types[page_path] = str(data["content_type"])
            self._json(200, {"path": page_path})
        else:
            self._not_found()


def loopback_host(text: str) -> str:
    """argparse type: accepts only loopback addresses ("localhost" means 127.0.0.1)."""
    if text == "localhost":
        return "127.0.0.1"
    try:
        address = ipaddress.ip_address(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not an IP address; the demo desk serves loopback only")
    if not address.is_loopback:
        raise argparse.ArgumentTypeError(f"{text} is not a loopback address; the demo desk serves loopback only")
    return str(address)


def make_server(host: str, port: int, state: DeskState, test_controls: bool, verbose: bool):
    handler = type("BoundDeskHandler", (DeskHandler,), {
        "state": state, "test_controls": test_controls, "verbose": verbose,
    })

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        address_family = socket.AF_INET6 if ":" in host else socket.AF_INET

    return Server((host, port), handler)


def write_port_file(path: str, port: int) -> None:
    # Written whole under a temporary name and renamed, so a reader never sees half a number.
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="ascii") as f:
        f.write(f"{port}\n")
    os.replace(temporary, path)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Demo help desk for KELDAN Ruvu (loopback only).")
    parser.add_argument("--host", type=loopback_host, default="127.0.0.1",
                        help="loopback address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=8765, help="port; 0 picks any free port (default 8765)")
    parser.add_argument("--port-file", help="write the port here once listening")
    parser.add_argument("--event-interval", type=float, default=20.0,
                        help="seconds between generated events; 0 turns them off (default 20)")
    parser.add_argument("--seed-events", type=int, default=0,
                        help="events already on the desk when it starts (default 0)")
    parser.add_argument("--auto-sign-in", action="store_true",
                        help="the sign-in page signs itself in after loading")
    parser.add_argument("--test-controls", action="store_true", help="enable the /__test endpoints")
    parser.add_argument("--keep-events", type=int, default=MAX_EVENTS,
                        help=f"how many of the newest events the feed keeps (default {MAX_EVENTS})")
    parser.add_argument("--desk-page", metavar="FILE",
                        help="serve this HTML file as the signed-in desk page (bench/)")
    parser.add_argument("--verbose", action="store_true", help="log each request to stderr")
    args = parser.parse_args(argv)
    if args.event_interval < 0:
        parser.error("--event-interval must be 0 or more")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    if not 0 <= args.seed_events <= MAX_EVENTS:
        parser.error(f"--seed-events must be between 0 and {MAX_EVENTS}")

    if args.keep_events < 1:
        parser.error("--keep-events must be 1 or more")
    state = DeskState(auto_sign_in=args.auto_sign_in, keep_events=args.keep_events)
    if args.desk_page:
        with open(args.desk_page, "rb") as f:
            state.desk_page_html = f.read()
    for _ in range(args.seed_events):
        state.add_event()
    server = make_server(args.host, args.port, state, args.test_controls, args.verbose)
    port = server.server_address[1]

    stop = threading.Event()

    def generate() -> None:
        while not stop.wait(args.event_interval):
            event = state.add_event()
            if args.verbose:
                sys.stderr.write(f"desk: event {event['id']} {event['kind']} {event['path']}\n")

    if args.event_interval > 0:
        threading.Thread(target=generate, name="events", daemon=True).start()

    def on_signal(signum, _frame) -> None:
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    shown_host = f"[{args.host}]" if ":" in args.host else args.host
    if args.port_file:
        write_port_file(args.port_file, port)
    sys.stderr.write(f"desk: serving http://{shown_host}:{port}/app\n")
    sys.stderr.flush()
    try:
        server.serve_forever(poll_interval=0.25)
    except SystemExit:
        pass  # SIGTERM or SIGINT: a normal stop
    finally:
        stop.set()
        server.server_close()
        if args.port_file:
            try:
                os.remove(args.port_file)
            except OSError:
                pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
