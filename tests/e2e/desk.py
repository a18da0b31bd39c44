"""The demo desk (demo/desk_server.py) as a child process of the test, on a free loopback
port, with its test controls; and the writer of one HTTP answer that the demo desk and the
tests' own small desks share (demo/http_answer.py)."""

from __future__ import annotations

import json
import runpy
import urllib.error
import urllib.request
from typing import Any

from process import PYTHON, SOURCE_DIR, ChildProcess, wait_until


# send(handler, status, body, content_type, headers=None): one answer of an
# http.server request handler, as the demo desk writes it.
send = runpy.run_path(str(SOURCE_DIR / "demo" / "http_answer.py"))["send"]


class HttpAnswer:
    """One HTTP answer as received, redirects not followed."""

    def __init__(self, status: int, headers, body: bytes) -> None:
        self.status = status
        self.headers = headers
        self.body = body

    @property
    def text(self) -> str:
        return self.body.decode("utf-8")

    def json(self) -> Any:
        return json.loads(self.body)


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


_opener = urllib.request.build_opener(_NoRedirect)


class DeskServer(ChildProcess):
    """The demo desk on 127.0.0.1 and a free port, for the length of a with block.

        with DeskServer(auto_sign_in=True) as desk:
            desk.add_event(kind="new_chat", customer="Guest 12")
            ... desk.base_url ...
    """

    name = "desk"

    def __init__(self, event_interval: float = 0, auto_sign_in: bool = False,
                 test_controls: bool = True, seed_events: int = 0,
                 start_timeout: float = 15.0, desk_page: str | None = None) -> None:
        """desk_page: HTML served as the signed-in desk page at /app, after the desk's own
        sign-in (which auto_sign_in does at once)."""
        super().__init__()
        self.desk_page = desk_page
        self.event_interval = event_interval
        self.seed_events = seed_events
        self.auto_sign_in = auto_sign_in
        self.test_controls = test_controls
        self.start_timeout = start_timeout
        self.port: int | None = None
        self.port_file = self.home / "port"

    @property
    def base_url(self) -> str:
        assert self.port is not None, "the desk is not running"
        return f"http://127.0.0.1:{self.port}"

    def command_line(self) -> list[str]:
        command = [PYTHON, str(SOURCE_DIR / "demo" / "desk_server.py"), "--port", "0",
                   "--port-file", str(self.port_file), "--event-interval",
                   str(self.event_interval), "--seed-events", str(self.seed_events),
                   "--verbose"]
        if self.auto_sign_in:
            command.append("--auto-sign-in")
        if self.test_controls:
            command.append("--test-controls")
        if self.desk_page is not None:
            page = self.home / "desk-page.html"
            page.write_text(self.desk_page, encoding="utf-8")
            command += ["--desk-page", str(page)]
        return command

    def await_ready(self) -> None:
        def port_written():
            self.ensure_running()
            text = self.port_file.read_text() if self.port_file.exists() else ""
            return int(text) if text.strip() else None

        self.port = wait_until(port_written, self.start_timeout, 0.05,
                               "the desk wrote no port file")
        wait_until(lambda: self.request("GET", "/app").status == 200,
                   self.start_timeout, 0.05, "the desk does not answer")

    def log_text(self) -> str:
        return self.output_text() + self.stderr_text()

    # HTTP

    def request(self, method: str, path: str, body: bytes | None = None,
                     headers: dict | None = None, timeout: float = 10.0) -> HttpAnswer:
        """One request to the desk; redirects come back as they are (303 with Location)."""
        req = urllib.request.Request(self.base_url + path, data=body, method=method,
                                     headers=headers or {})
        try:
            with _opener.open(req, timeout=timeout) as answer:
                return HttpAnswer(answer.status, answer.headers, answer.read())
        except urllib.error.HTTPError as answer:
            with answer:
                return HttpAnswer(answer.code, answer.headers, answer.read())

    def _control(self, method: str, path: str, value: Any = None) -> Any:
        body = None if value is None and method == "GET" else json.dumps(value).encode()
        answer = self.request(method, path, body, {"Content-Type": "application/json"})
        if answer.status != 200:
            raise AssertionError(f"{method} {path} answered {answer.status}: {answer.text}")
        return answer.json()

    def add_event(self, **fields) -> dict:
        """Appends one event; the given members replace the generated ones (None removes
        a member). Returns the event as the feed will show it."""
        return self._control("POST", "/__test/event", fields)

    def set_config(self, **settings) -> dict:
        """auto_sign_in=bool, account_id=int, user_id=int."""
        return self._control("POST", "/__test/config", settings)

    def requests(self) -> list[dict]:
        """Recent requests, oldest first: n, method, path (with query), session_cookie,
        signed_in, accept, time."""
        return self._control("GET", "/__test/requests")

    def feed_requests(self, signed_in: bool | None = None) -> list[dict]:
        """The requests for the notification feed, optionally only those with (or without)
        a valid session."""
        return [r for r in self.requests()
                if r["path"].split("?")[0] == "/app/notifications"
                and (signed_in is None or r["signed_in"] == signed_in)]

    def set_feed_status(self, status: int | None) -> None:
        """Makes the feed answer with this HTTP status; None restores it."""
        self._control("POST", "/__test/feed-status", {"status": status})

    def set_feed_body(self, body: str | None, content_type: str = "text/html; charset=utf-8") -> None:
        """Makes the feed answer 200 with this body; None restores it."""
        self._control("POST", "/__test/feed-body", {"body": body, "content_type": content_type})

    def set_page(self, path: str, html: str | None, realm: str | None = None,
                 headers: dict[str, str] | None = None, held: bool = False,
                 content_type: str | None = None) -> None:
        """Serves this page at this path under /app (any query, signed in or not); None
        removes it. With a realm, a request without credentials gets 401 and a Basic
        challenge for it instead; with headers, they go with the page's answer; held, the
        path is an event stream that stays open until the client closes it. With a content
        type, it is served as that (a script)."""
        self._control("POST", "/__test/page", {"path": path, "html": html, "realm": realm,
                                               "headers": headers, "held": held,
                                               "content_type": content_type})
