#!/usr/bin/python3
"""Selects row ROW of the conversation list of the program with the given process id, as a screen
reader user would, and prints what the viewer then shows: one line per message card's subject value
and one per message document's text, once TEXT appears in a document:  read-viewer.py PID ROW TEXT [LINK]
A ROW of "-" selects nothing and waits for TEXT in any document of the program (a composer's editor).
With LINK, it prints instead "link: X Y", the middle of the link of that name on the screen."""
import pathlib
import sys
import time

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi, GLib  # noqa: E402


def select_row(app, row):
    """Selects `row` alone in the conversation list, as a click does; whether it is selected."""
    for acc in at.walk(app):
        if not at.is_role(acc, (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE)):
            continue
        table = acc.get_table_iface()
        # The folder list is a table too, and may come first.
        if table is not None and table.get_n_rows() > row and table.get_n_columns() == 1:
            for other_row in range(table.get_n_rows()):
                if other_row != row and table.is_row_selected(other_row):
                    table.remove_row_selection(other_row)
            if table.is_row_selected(row) or table.add_row_selection(row):
                return True
    return False


def documents_and_links(editor):
    """The text of every web document on the bus and the links in them: the documents live in the web
    processes, each its own accessible application. An editor's text is the document's own."""
    documents, links = [], []
    for other in at.applications():
        for acc in at.walk(other):
            if acc.get_role() == Atspi.Role.DOCUMENT_WEB:
                body = " ".join(at.text_of(child) for child in at.walk(acc)
                                if child is not acc or editor).strip()
                documents.append(body)
                links += [child for child in at.walk(acc) if child.get_role() == Atspi.Role.LINK]
    return documents, links


def main():
    pid, wanted = int(sys.argv[1]), sys.argv[3]
    row = -1 if sys.argv[2] == "-" else int(sys.argv[2])
    link = sys.argv[4] if len(sys.argv) > 4 else None
    until = at.deadline(60)
    selected = row < 0
    while time.monotonic() < until:
        try:
            app = at.application(pid)
            if app is not None and not selected:
                selected = select_row(app, row)
            if selected:
                documents, links = documents_and_links(editor=row < 0)
                if any(wanted in d for d in documents):
                    if link is None:
                        for d in documents:
                            print("document: " + " ".join(d.split()))
                        return 0
                    for acc in links:
                        if acc.get_name() == link:
                            box = at.extents(acc)
                            if box.width > 0 and box.height > 0:
                                print("link: %d %d" % at.centre(acc))
                                return 0
        except GLib.Error:
            # An object went away while it was read (a row redrawn, a document replaced): read again.
            pass
        time.sleep(0.3)
    print("the viewer never showed %r (row selected: %s)" % (wanted, selected), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
