#!/usr/bin/python3
"""Selects row ROW of the conversation list of the program with the given process id, as a screen
reader user would, and prints what the viewer then shows: one line per message card's subject value
and one per message document's text, once TEXT appears in a document:  read-viewer.py PID ROW TEXT [LINK]
A ROW of "-" selects nothing and waits for TEXT in any document of the program (a composer's editor).
With LINK, it prints instead "link: X Y", the middle of the link of that name on the screen."""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def walk(acc, depth=0):
    if acc is None or depth > 40:
        return
    yield acc
    for i in range(acc.get_child_count()):
        yield from walk(acc.get_child_at_index(i), depth + 1)


def text_of(acc):
    iface = acc.get_text_iface()
    if iface is None:
        return ""
    return iface.get_text(0, iface.get_character_count())


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def main():
    pid, wanted = int(sys.argv[1]), sys.argv[3]
    row = -1 if sys.argv[2] == "-" else int(sys.argv[2])
    link = sys.argv[4] if len(sys.argv) > 4 else None
    deadline = time.monotonic() + 60
    selected = row < 0
    while time.monotonic() < deadline:
        try:
            app = application(pid)
            if app is not None and not selected:
                for acc in walk(app):
                    if acc.get_role() in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE):
                        table = acc.get_table_iface()
                        # The folder list is a table too, and may come first.
                        if table is not None and table.get_n_rows() > row and table.get_n_columns() == 1:
                            # One row alone, as a click selects it.
                            for other_row in range(table.get_n_rows()):
                                if other_row != row and table.is_row_selected(other_row):
                                    table.remove_row_selection(other_row)
                            selected = table.is_row_selected(row) or table.add_row_selection(row)
                            if selected:
                                break
            if selected:
                # The web documents live in the web processes, each its own accessible application.
                documents = []
                links = []
                desktop = Atspi.get_desktop(0)
                for i in range(desktop.get_child_count()):
                    other = desktop.get_child_at_index(i)
                    for acc in walk(other):
                        if acc.get_role() == Atspi.Role.DOCUMENT_WEB:
                            # An editor's text is the document's own.
                            body = " ".join(text_of(child) for child in walk(acc)
                                            if child is not acc or row < 0).strip()
                            documents.append(body)
                            links += [child for child in walk(acc) if child.get_role() == Atspi.Role.LINK]
                if any(wanted in d for d in documents):
                    if link is not None:
                        for acc in links:
                            if acc.get_name() == link:
                                box = acc.get_extents(Atspi.CoordType.SCREEN)
                                if box.width > 0 and box.height > 0:
                                    print("link: %d %d" % (box.x + box.width // 2, box.y + box.height // 2))
                                    return 0
                        time.sleep(0.3)
                        continue
                    for d in documents:
                        print("document: " + " ".join(d.split()))
                    return 0
            time.sleep(0.3)
        except GLib.Error:
            # An object went away while it was read (a row redrawn, a document replaced): read again.
            time.sleep(0.3)
    print("the viewer never showed %r (row selected: %s)" % (wanted, selected), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
