"""A plain WebKitGTK view on the program's website data folders, with the engine's defaults
(service workers on): it opens a desk page and reports the page's title as an event each
time it changes, so a test can have a page register a service worker in the data the
program will start on, as a page could have done before the program switched them off.

    service_worker_seed.py DATA_FOLDER CACHE_FOLDER URL

Events on standard output: {"event": "title", "title": "…"}. It runs until it is ended.
"""

from __future__ import annotations

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gtk, WebKit2  # noqa: E402


def main() -> None:
    data, cache, url = sys.argv[1:4]
    manager = WebKit2.WebsiteDataManager(base_data_directory=data, base_cache_directory=cache)
    context = WebKit2.WebContext(website_data_manager=manager)
    view = WebKit2.WebView(web_context=context)

    def title_changed(*_):
        print(json.dumps({"event": "title", "title": view.get_title() or ""}), flush=True)

    view.connect("notify::title", title_changed)
    window = Gtk.OffscreenWindow()
    window.add(view)
    window.show_all()
    view.load_uri(url)
    Gtk.main()


if __name__ == "__main__":
    main()
