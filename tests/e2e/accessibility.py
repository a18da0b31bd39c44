"""The accessibility tree (AT-SPI, through pyatspi) of the program and the drivers: finding
an application, a frame, a node by role and name, the texts of labels, pressing a node's
first action, and a dump of a tree to print on a failure."""

from __future__ import annotations

import re

from typing import Callable

from process import APP_TITLE, ChildProcess, wait_until


MAX_NODES = 4000  # a walk stops here: the web page's own tree can be large


def _pyatspi():
    import pyatspi  # imported on use: only the window tests need the accessibility bus

    return pyatspi


def _children(node) -> list:
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # noqa: BLE001 (a node that went away has no children)
        return []


def walk(root, max_nodes: int = MAX_NODES):
    """The nodes under root (root first, breadth first), at most max_nodes of them."""
    queue = [root]
    seen = 0
    while queue and seen < max_nodes:
        node = queue.pop(0)
        if node is None:
            continue
        seen += 1
        yield node
        queue.extend(_children(node))


def _role_matches(node, role) -> bool:
    try:
        return node.getRoleName() == role if isinstance(role, str) else node.getRole() == role
    except Exception:  # noqa: BLE001
        return False


def _applications(pid: int | None):
    """The accessible applications on the desktop (of process pid, when given)."""
    for app in _children(_pyatspi().Registry.getDesktop(0)):
        try:
            if app is not None and (pid is None or app.get_process_id() == pid):
                yield app
        except Exception:  # noqa: BLE001 (an application that went away)
            continue


def application_node(pid: int, timeout: float = 15.0):
    """The accessible application of process pid."""
    return wait_until(lambda: next(_applications(pid), None), timeout, 0.2,
                      f"no accessible application of pid {pid}")


def _without_count(title: str | None) -> str | None:
    """A window title without the unseen count the program puts before it."""
    return re.sub(r"^\(\d+\) ", "", title) if title else title


def find_frame(title: str = APP_TITLE, timeout: float = 20.0, pid: int | None = None,
               process: ChildProcess | None = None):
    """The top-level frame with this title (of the process pid, when given), also while
    the title leads with the unseen count ("(3) KELDAN Ruvu"). With a process, only its
    frame counts, and the wait fails at once if it ends."""
    pyatspi = _pyatspi()
    if process is not None and pid is None:
        pid = process.pid

    def search():
        if process is not None:
            process.ensure_running()
        for app in _applications(pid):
            for window in _children(app):
                try:
                    if (window.getRole() == pyatspi.ROLE_FRAME
                            and _without_count(window.name) == title):
                        return window
                except Exception:  # noqa: BLE001
                    continue
        return None

    return wait_until(search, timeout, 0.25, f"no accessible frame titled {title!r}")


def node_text(node) -> str:
    """A node's text: its Text interface when it has one, otherwise its name."""
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:  # noqa: BLE001 (no Text interface)
        try:
            return node.name or ""
        except Exception:  # noqa: BLE001
            return ""


def label_texts(frame) -> list[str]:
    """The texts of all labels under frame, in tree order; the header's connection status
    is a label in the status bar's role."""
    return [node_text(n) for n in walk(frame)
            if _role_matches(n, "label") or _role_matches(n, "status bar")]


def wait_for_label(frame, text: str, timeout: float = 30.0,
                   process: ChildProcess | None = None) -> None:
    """Waits until a label under frame shows the text; with a process, the wait fails at
    once if it ends."""
    try:
        wait_until(lambda: (process is None or process.ensure_running())
                   and text in label_texts(frame), timeout, message=f"no label {text!r}")
    except AssertionError as error:
        raise AssertionError(f"{error}; labels: {label_texts(frame)!r}") from None


def find_node(root, role, name: str | Callable[[str], bool] | None = None):
    """The first node under root with this role (a pyatspi ROLE_* or a role name such as
    "push button") and, when given, this name (or a name the callable accepts); None when
    there is none."""
    for node in walk(root):
        try:
            if _role_matches(node, role) and (
                    name is None or (name(node.name) if callable(name) else node.name == name)):
                return node
        except Exception:  # noqa: BLE001
            continue
    return None


def wait_for_node(root, role, name: str | Callable[[str], bool] | None = None,
                  timeout: float = 10.0):
    """find_node, waited for: `root` may be a callable that finds the root afresh."""
    return wait_until(lambda: find_node(root() if callable(root) else root, role, name),
                      timeout, 0.2, f"no {role!r} node named {name!r}")


def press(node) -> None:
    """Performs the node's first action (a button's press)."""
    node.queryAction().doAction(0)


def dump(root, max_nodes: int = 600) -> str:
    """The tree under root as indented text (role, name, text), to print on a failure."""
    lines = []

    def visit(node, depth: int) -> None:
        if len(lines) >= max_nodes:
            return
        try:
            role, name = node.getRoleName(), node.name
        except Exception as error:  # noqa: BLE001
            lines.append("  " * depth + f"<gone: {error}>")
            return
        text = node_text(node)
        extra = f" text={text!r}" if text and text != name else ""
        lines.append("  " * depth + f"[{role}] {name!r}{extra}")
        for child in _children(node):
            visit(child, depth + 1)

    visit(root, 0)
    return "\n".join(lines)
