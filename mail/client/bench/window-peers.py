#!/usr/bin/python3
"""Finds, for the mail window benchmark, where on the screen a user would click in the mail program
with the given process id, and answers one line "X Y" (the middle of the target, screen
coordinates) or "none":

    window-peers.py PID folder NAME [BAND|AFTER]  the folder list's row NAME (the first after the
                                             row AFTER, when a name)
    window-peers.py PID first-row [BAND]     the message list's first row
    window-peers.py PID row INDEX [BAND]     the message list's row INDEX (0 for the first)
    window-peers.py PID folders [BAND]       the folder list's place: "X Y WIDTH HEIGHT"
    window-peers.py PID press NAME           presses the button NAME when it can be pressed: "pressed"
    window-peers.py PID tree                 prints the program's accessible tree

A row comes from the program's accessible tree where it has one. Where a list is a custom widget
without accessible rows, BAND counts the lines of text drawn in that list from its top (0 for its
column titles) and the row is found on the screen: the list is the first (folder) or second (message)
scroll pane's panel."""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atspi, Gdk  # noqa: E402

TABLES = (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE, Atspi.Role.TREE)


def walk(acc, depth=0):
    if acc is None or depth > 40:
        return
    yield acc
    try:
        count = acc.get_child_count()
    except Exception:  # noqa: BLE001 - a child gone meanwhile
        return
    # A list of thousands of rows: its first ones are enough.
    for i in range(min(count, 400)):
        try:
            yield from walk(acc.get_child_at_index(i), depth + 1)
        except Exception:  # noqa: BLE001
            continue


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # noqa: BLE001
            continue
    return None


def showing(acc):
    return acc.get_state_set().contains(Atspi.StateType.SHOWING)


def middle(acc):
    box = acc.get_extents(Atspi.CoordType.SCREEN)
    if box.width <= 0 or box.height <= 0:
        return None
    return box.x + box.width // 2, box.y + box.height // 2


def cell_text(acc, depth=0):
    if acc is None or depth > 3:
        return ""
    name = acc.get_name() or ""
    if name:
        return name
    for i in range(acc.get_child_count()):
        text = cell_text(acc.get_child_at_index(i), depth + 1)
        if text:
            return text
    return ""


def tables(app):
    for acc in walk(app):
        if acc.get_role() in TABLES and showing(acc) and acc.get_table_iface() is not None:
            yield acc


def folder_row(app, name, after=None):
    for table in tables(app):
        iface = table.get_table_iface()
        passed = after is None
        for row in range(min(iface.get_n_rows(), 200)):
            for column in range(min(iface.get_n_columns(), 2)):
                cell = iface.get_accessible_at(row, column)
                text = cell_text(cell) if cell is not None else ""
                if not passed:
                    passed = text == after or text.startswith(after + " (")
                elif text == name or text.startswith(name + " ("):
                    return middle(cell)
    return None


def folder_list(app):
    for table in tables(app):
        iface = table.get_table_iface()
        if table.get_name() == "Folders":
            return table
        for row in range(min(iface.get_n_rows(), 50)):
            cell = iface.get_accessible_at(row, 0)
            text = cell_text(cell) if cell is not None else ""
            if text == "Inbox" or text.startswith("Inbox ("):
                return table
    return None


def press(app, name):
    for acc in walk(app):
        if acc.get_role() == Atspi.Role.PUSH_BUTTON and acc.get_name() == name and showing(acc) and \
                acc.get_state_set().contains(Atspi.StateType.SENSITIVE):
            action = acc.get_action_iface()
            if action is not None and action.do_action(0):
                return True
    return False


def first_row(app, index=0):
    # The folder list is a table too: the message list is the one whose first row is not a folder
    # or account (it has the most rows).
    best = None
    for table in tables(app):
        if table.get_name() == "Folders":
            continue
        iface = table.get_table_iface()
        rows = iface.get_n_rows()
        if rows > 0 and (best is None or rows > best[0]):
            best = (rows, table)
    if best is None:
        return None
    iface = best[1].get_table_iface()
    if index >= iface.get_n_rows():
        return None
    for column in range(iface.get_n_columns()):
        cell = iface.get_accessible_at(index, column)
        if cell is not None and middle(cell) is not None:
            box = cell.get_extents(Atspi.CoordType.SCREEN)
            table_box = best[1].get_extents(Atspi.CoordType.SCREEN)
            # Inside the list, to the left, where a click selects and nothing is toggled.
            return min(box.x + box.width // 2, table_box.x + table_box.width // 3), box.y + box.height // 2
    return None


def panes(app):
    found = []
    for acc in walk(app):
        if acc.get_role() == Atspi.Role.SCROLL_PANE and showing(acc):
            for i in range(acc.get_child_count()):
                child = acc.get_child_at_index(i)
                if child is not None and child.get_role() == Atspi.Role.PANEL and showing(child):
                    found.append(child)
    return found


def band(pane, index):
    """The middle of the index-th line of text drawn in the pane, from its top."""
    box = pane.get_extents(Atspi.CoordType.SCREEN)
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, box.x, box.y, box.width, box.height)
    if pixbuf is None:
        return None
    pixels = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    width = min(box.width, 160)
    lines, inside, start = [], False, 0
    for y in range(box.height):
        row = y * stride
        inked = False
        for x in range(4, width):
            p = row + x * channels
            if pixels[p] + pixels[p + 1] + pixels[p + 2] < 300:
                inked = True
                break
        if inked and not inside:
            inside, start = True, y
        elif not inked and inside:
            inside = False
            lines.append((start + y) // 2)
    if index >= len(lines):
        return None
    return box.x + width // 2, box.y + lines[index]


def print_tree(acc, depth=0):
    if acc is None or depth > 30:
        return
    box = acc.get_extents(Atspi.CoordType.SCREEN)
    print("  " * depth + "[%s] %r %d,%d %dx%d" % (acc.get_role_name(), acc.get_name(), box.x, box.y,
                                                  box.width, box.height))
    for i in range(min(acc.get_child_count(), 30)):
        print_tree(acc.get_child_at_index(i), depth + 1)


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + 30
    app = None
    while app is None and time.monotonic() < deadline:
        app = application(pid)
        if app is None:
            time.sleep(0.1)
    if app is None:
        print("none")
        return
    if what == "tree":
        print_tree(app)
        return
    if what == "press":
        print("pressed" if press(app, sys.argv[3]) else "none")
        return
    if what == "folders":
        table = folder_list(app)
        if table is None and len(sys.argv) > 3:
            found = panes(app)
            table = found[0] if found else None
        if table is None:
            print("none")
        else:
            box = table.get_extents(Atspi.CoordType.SCREEN)
            print("%d %d %d %d" % (box.x, box.y, box.width, box.height))
        return
    where = None
    if what == "folder":
        extra = sys.argv[4] if len(sys.argv) > 4 else None
        if extra is not None and not extra.isdigit():
            where = folder_row(app, sys.argv[3], extra)
        else:
            where = folder_row(app, sys.argv[3])
        if where is None and extra is not None and extra.isdigit():
            found = panes(app)
            where = band(found[0], int(extra)) if found else None
    elif what in ("first-row", "row"):
        index = int(sys.argv[3]) if what == "row" else 0
        extra = sys.argv[4 if what == "row" else 3] if len(sys.argv) > (4 if what == "row" else 3) else None
        where = first_row(app, index)
        if where is None and extra is not None:
            found = panes(app)
            where = band(found[1], int(extra)) if len(found) > 1 else None
    print("%d %d" % where if where else "none")


if __name__ == "__main__":
    main()
