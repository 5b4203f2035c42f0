#!/usr/bin/python3
"""Finds, for the mail window benchmark, where on the screen a user would click in the mail program
with the given process id, and answers one line "X Y" (the middle of the target, screen
coordinates) or "none":

    window-peers.py PID folder NAME [BAND|AFTER]  the folder list's row NAME (the first after the
                                             row AFTER, when a name)
    window-peers.py PID first-row [BAND]     the message list's first row
    window-peers.py PID row N [TITLES]       the message list's Nth row on the screen that is not
                                             selected (1 for the first): where a user clicks to open
                                             another message, wherever the program scrolled its list
    window-peers.py PID selection [TITLES]   the message list's selected rows: their indexes, or
                                             where they are drawn on the screen, and their texts
    window-peers.py PID viewer [TITLES]      a digest of what is drawn where the message shows (the
                                             window beside the folder list, outside the message list)
    window-peers.py PID folders [BAND]       the folder list's place: "X Y WIDTH HEIGHT"
    window-peers.py PID list [BAND]          the message list's place: "X Y WIDTH HEIGHT"
    window-peers.py PID press NAME           presses the button NAME when it can be pressed: "pressed"
    window-peers.py PID tree                 prints the program's accessible tree

A row comes from the program's accessible tree where it has one. Where a list is a custom widget
without accessible rows, BAND counts the lines of text drawn in that list from its top (0 for its
column titles) and the row is found on the screen: the list is the first (folder) or second (message)
scroll pane's panel; TITLES is the number of lines of column titles at its top, and a line drawn
on the selection's colour is a selected row."""
import hashlib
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


def message_list(app):
    # The folder list is a table too: the message list is the one whose first row is not a folder
    # or account (it has the most rows).
    best = None
    for table in tables(app):
        if table.get_name() == "Folders":
            continue
        rows = table.get_table_iface().get_n_rows()
        if rows > 0 and (best is None or rows > best[0]):
            best = (rows, table)
    return best[1] if best else None


def row_box(iface, row):
    """The row's first cell drawn with a size, on the screen."""
    for column in range(iface.get_n_columns()):
        cell = iface.get_accessible_at(row, column)
        if cell is not None:
            box = cell.get_extents(Atspi.CoordType.SCREEN)
            if box.width > 0 and box.height > 0:
                return box
    return None


def click_point(table, box):
    # Inside the list, to the left, where a click selects and nothing is toggled.
    table_box = table.get_extents(Atspi.CoordType.SCREEN)
    return min(box.x + box.width // 2, table_box.x + table_box.width // 3), box.y + box.height // 2


def first_row(app):
    table = message_list(app)
    if table is None:
        return None
    box = row_box(table.get_table_iface(), 0)
    return click_point(table, box) if box else None


def on_screen_rows(table):
    """The list's rows wholly inside its box on the screen, from its top, with their boxes: found
    where they are drawn, as a list restored to where it was scrolled shows rows from anywhere and
    tells no place for the rows it does not show."""
    iface = table.get_table_iface()
    component = table.get_component_iface()
    view = table.get_extents(Atspi.CoordType.SCREEN)
    top = view.y
    # A row partly under the column titles is cut as much as one at the edge.
    try:
        header = iface.get_column_header(0)
        titles = header.get_extents(Atspi.CoordType.SCREEN) if header is not None else None
        if titles is not None and titles.height > 0 and view.y <= titles.y < view.y + view.height:
            top = titles.y + titles.height
    except Exception:  # noqa: BLE001 - a list without column titles
        pass
    x = view.x + view.width // 3
    y, seen = view.y + 1, set()
    while y < view.y + view.height:
        cell = component.get_accessible_at_point(x, y, Atspi.CoordType.SCREEN) if component else None
        row = iface.get_row_at_index(cell.get_index_in_parent()) if cell is not None else -1
        box = cell.get_extents(Atspi.CoordType.SCREEN) if row >= 0 else None
        if box is None or box.height <= 0 or box.y + box.height <= y:
            y += 4
            continue
        if box.y >= top and box.y + box.height <= view.y + view.height and row not in seen:
            seen.add(row)
            yield row, box
        y = box.y + box.height + 1


def nth_unselected_row(app, n):
    table = message_list(app)
    if table is None:
        return None
    iface = table.get_table_iface()
    for row, box in on_screen_rows(table):
        if iface.is_row_selected(row):
            continue
        n -= 1
        if n == 0:
            return click_point(table, box)
    return None


def selection(app):
    table = message_list(app)
    if table is None:
        return None
    iface = table.get_table_iface()
    rows = []
    for row in iface.get_selected_rows() or []:
        cell = iface.get_accessible_at(row, 0)
        rows.append("%d:%s" % (row, cell_text(cell) if cell is not None else ""))
    return " ".join(rows) or "nothing"


def panes(app):
    found = []
    for acc in walk(app):
        if acc.get_role() == Atspi.Role.SCROLL_PANE and showing(acc):
            for i in range(acc.get_child_count()):
                child = acc.get_child_at_index(i)
                if child is not None and child.get_role() == Atspi.Role.PANEL and showing(child):
                    found.append(child)
    return found


def screen(x, y, width, height):
    if width <= 0 or height <= 0:
        return None
    pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
    if pixbuf is None:
        return None
    return pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()


def lines_of(pane):
    """The lines drawn in the pane from its top, as (middle y on the screen, selected): a line is
    text in dark ink, or a stretch of the selection's colour (a saturated one across the row, whatever
    is written on it or a tooltip covers of it). A line much lower than most is a row cut by the pane's
    edge, which a click would scroll into view, away from where it was: it is left out."""
    box = pane.get_extents(Atspi.CoordType.SCREEN)
    width = min(box.width, 160)
    shot = screen(box.x, box.y, box.width, box.height)
    if shot is None:
        return []
    pixels, stride, channels = shot

    def saturated(row, x):
        p = row + x * channels
        return max(pixels[p], pixels[p + 1], pixels[p + 2]) - min(pixels[p], pixels[p + 1], pixels[p + 2]) > 60

    found, kind, start = [], None, 0
    for y in range(box.height + 1):
        now = None
        if y < box.height:
            row = y * stride
            if sum(saturated(row, 2 + x * (box.width - 8) // 15) for x in range(16)) >= 4:
                now = "selected"
            else:
                for x in range(4, width):
                    p = row + x * channels
                    if pixels[p] + pixels[p + 1] + pixels[p + 2] < 300:
                        now = "text"
                        break
        if now != kind:
            if kind is not None and start > 0 and y < box.height:
                found.append((start, y, kind == "selected"))
            kind, start = now, y
    heights = sorted(end - begin for begin, end, selected in found if not selected)
    usual = heights[len(heights) // 2] if heights else 0
    return [(box.y + (begin + end) // 2, selected) for begin, end, selected in found
            if selected or (end - begin) * 5 >= usual * 3]


def band(pane, index):
    """The middle of the index-th line drawn in the pane, from its top."""
    lines = lines_of(pane)
    if index >= len(lines):
        return None
    box = pane.get_extents(Atspi.CoordType.SCREEN)
    return box.x + min(box.width, 160) // 2, lines[index][0]


def band_unselected(pane, titles, n):
    box = pane.get_extents(Atspi.CoordType.SCREEN)
    for y, selected in lines_of(pane)[titles:]:
        if not selected:
            n -= 1
            if n == 0:
                return box.x + min(box.width, 160) // 2, y
    return None


def band_selection(pane):
    return " ".join("y%d" % y for y, selected in lines_of(pane) if selected) or "nothing"


def viewer_digest(app, titles):
    """A digest of the window's pixels beside the folder list and outside the message list: where a
    program shows the message it opened, below the list and beside it."""
    window = None
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and showing(child):
            window = child.get_extents(Atspi.CoordType.SCREEN)
            break
    found = panes(app)
    folders = folder_list(app) or (found[0] if found else None)
    table = message_list(app) if titles is None else None
    listing = table or (found[1] if len(found) > 1 else None)
    if window is None or listing is None:
        return None
    box = listing.get_extents(Atspi.CoordType.SCREEN)
    left = window.x
    if folders is not None:
        f = folders.get_extents(Atspi.CoordType.SCREEN)
        left = max(left, f.x + f.width)
    right, bottom = window.x + window.width, window.y + window.height - 48
    below = (left, box.y + box.height, right - left, bottom - box.y - box.height)
    beside = (box.x + box.width, box.y, right - box.x - box.width, box.height)
    digest, drawn = hashlib.sha1(), False
    for area in (below, beside):
        shot = screen(*area)
        if shot:
            digest.update(shot[0])
            drawn = True
    return digest.hexdigest() if drawn else None


def print_tree(acc, depth=0):
    if acc is None or depth > 30:
        return
    try:
        box = acc.get_extents(Atspi.CoordType.SCREEN)
    except Exception:  # noqa: BLE001 - an object without a place on the screen
        box = Atspi.Rect()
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
    if what in ("folders", "list"):
        table = folder_list(app) if what == "folders" else message_list(app)
        if table is None and len(sys.argv) > 3:
            found = panes(app)
            index = 0 if what == "folders" else 1
            table = found[index] if len(found) > index else None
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
    elif what == "first-row":
        where = first_row(app)
        if where is None and len(sys.argv) > 3:
            found = panes(app)
            where = band(found[1], int(sys.argv[3])) if len(found) > 1 else None
    elif what == "row":
        titles = int(sys.argv[4]) if len(sys.argv) > 4 else None
        where = nth_unselected_row(app, int(sys.argv[3]))
        if where is None and titles is not None:
            found = panes(app)
            where = band_unselected(found[1], titles, int(sys.argv[3])) if len(found) > 1 else None
    elif what == "selection":
        found = panes(app)
        if len(sys.argv) > 3 and len(found) > 1:
            print(band_selection(found[1]))
        else:
            print(selection(app) or "none")
        return
    elif what == "viewer":
        print(viewer_digest(app, int(sys.argv[3]) if len(sys.argv) > 3 else None) or "none")
        return
    print("%d %d" % where if where else "none")


if __name__ == "__main__":
    try:
        main()
    except Exception:  # noqa: BLE001 - the benchmark reads "none"; its trace folder keeps why
        import os
        import traceback
        if os.environ.get("MAIL_WINDOW_BENCH_TRACE"):
            with open(os.path.join(os.environ["MAIL_WINDOW_BENCH_TRACE"], "window-peers.log"), "a") as log:
                log.write(" ".join(sys.argv[1:]) + "\n" + traceback.format_exc())
        print("none")
