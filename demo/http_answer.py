"""One HTTP answer of an http.server request handler: the status, the content type and
length, no caching, any further headers, and the body (none for HEAD). The demo desk
writes every answer with it, and so do the tests' own small desks."""

from __future__ import annotations


def send(handler, status: int, body: bytes, content_type: str,
         headers: dict | None = None) -> None:
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "no-store")
    for name, value in (headers or {}).items():
        handler.send_header(name, value)
    handler.end_headers()
    if handler.command != "HEAD":
        handler.wfile.write(body)
