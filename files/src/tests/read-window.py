#!/usr/bin/python3
"""Prints what the file manager with the given process id shows, as a screen reader reads it, once:
    read-window.py PID [--places-at] [--rows-at] [--hidden-lists]
one line per item: "window TITLE" for each window, "tab NAME" for each tab ("tab* NAME" for the
selected one), "column ROW|ROW|..." for each folder list or grid on screen with the names of its rows or items, and
"dialog TITLE" for each dialog, followed by "label TEXT" and "entry TEXT" for its labels and text
fields on screen, "entry-at X Y TEXT" and "button-at X Y NAME" for where its text fields and buttons are
on the screen (their centres), "status TEXT" for a tab's status bar while it shows, "location TEXT" for the header bar's location entry (TEXT empty while it shows
breadcrumbs), "toggle NAME X Y" for each toggle button on screen, with its centre on the screen;
"places ROW|ROW|..." for the places sidebar's rows on screen, with "place* NAME" for the selected one
and, with --places-at, "place-at X Y WIDTH NAME" for where each row is on the screen (its left edge
and middle); "selected NAME" for each selected row or item of a folder list or grid, with --rows-at
"row-at X Y NAME" for where each row of a folder list shows its name on the screen (a point on its
first letters), and "item-at X Y NAME" for where each item of a grid is on the screen; "menu" for each
popup menu on screen, followed by "menu-rows TOP BOTTOM" for the screen rows it covers and
"menu-item-at X Y NAME" and "menu-item-rows TOP BOTTOM NAME" for its items; with --hidden-lists,
"hidden-column ROW|ROW|..." for each folder list or grid not on screen (in a tab not shown). Prints
nothing while the program is not on the accessibility bus."""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi  # noqa: E402
from atspi_reader import shown_text  # noqa: E402

MAX_DEPTH = at.MAX_DEPTH
# Where each place is on the screen costs a call per row: only on request.
WITH_PLACES_AT = "--places-at" in sys.argv
WITH_ROWS_AT = "--rows-at" in sys.argv
WITH_HIDDEN_LISTS = "--hidden-lists" in sys.argv
MAX_ROWS = 200


def showing(acc):
    return at.has_state(acc, Atspi.StateType.SHOWING, Atspi.StateType.VISIBLE)


def item_name(item):
    """What an item shows, or its name when it shows no text."""
    if item is None:
        return ""
    return shown_text(item) or item.get_name() or ""


def centre(acc):
    return "%d %d" % at.centre(acc)


def hidden_rows(acc):
    """The names of a folder list's rows or a grid's items while it is not on screen."""
    if acc.get_role() == Atspi.Role.LAYERED_PANE:
        return [item_name(acc.get_child_at_index(i)) for i in range(min(acc.get_child_count(), MAX_ROWS))]
    table = acc.get_table_iface()
    if table is None:
        return []
    columns = table.get_n_columns()
    rows = []
    for r in range(min(table.get_n_rows(), MAX_ROWS)):
        texts = [shown_text(table.get_accessible_at(r, c)) for c in range(columns)]
        rows.append(next((t for t in texts if t), ""))
    return rows


def read(acc, out, in_dialog):
    """Adds what `acc` shows to `out`; true when what lies below it is to be read too."""
    role = acc.get_role()
    if not in_dialog and role == Atspi.Role.LABEL and acc.get_name() == "Status":
        if showing(acc):
            out.append("status " + at.text_of(acc))
        return False
    if in_dialog and role in (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.RADIO_BUTTON,
                              Atspi.Role.CHECK_BOX) \
            and showing(acc):
        out.append("button-at %s %s" % (centre(acc), acc.get_name() or shown_text(acc)))
    if role in (Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM) and showing(acc):
        out.append("menu-item-at %s %s" % (centre(acc), acc.get_name() or ""))
        box = at.extents(acc)
        out.append("menu-item-rows %d %d %s" % (box.y, box.y + box.height, acc.get_name() or ""))
    if role == Atspi.Role.PAGE_TAB:
        selected = acc.get_state_set().contains(Atspi.StateType.SELECTED)
        out.append(("tab* " if selected else "tab ") + (acc.get_name() or ""))
    elif in_dialog and role == Atspi.Role.LABEL and showing(acc):
        out.append("label " + (acc.get_name() or ""))
    elif in_dialog and role in (Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.SPIN_BUTTON) and showing(acc):
        shown = at.text_of(acc)
        out.append("entry " + shown)
        out.append("entry-at %s %s" % (centre(acc), shown))
    elif not in_dialog and role == Atspi.Role.TOGGLE_BUTTON and showing(acc):
        out.append("toggle %s %s" % (acc.get_name() or "", centre(acc)))
    elif not in_dialog and role in (Atspi.Role.TEXT, Atspi.Role.ENTRY) and acc.get_name() == "Location":
        out.append("location " + at.text_of(acc))
    elif role == Atspi.Role.TREE_TABLE and acc.get_name() == "Places":
        if showing(acc):
            table = acc.get_table_iface()
            rows = []
            selected = []
            places_at = []
            if table is not None:
                for r in range(min(table.get_n_rows(), MAX_ROWS)):
                    cell = table.get_accessible_at(r, 0)
                    rows.append(shown_text(cell))
                    if table.is_row_selected(r):
                        selected.append(rows[-1])
                    box = cell.get_extents(Atspi.CoordType.SCREEN) if cell is not None and WITH_PLACES_AT else None
                    if box is not None and box.width > 0:
                        places_at.append("place-at %d %d %d %s" % (box.x, box.y + box.height // 2, box.width, rows[-1]))
            out.append("places " + "|".join(rows))
            for name in selected:
                out.append("place* " + name)
            out.extend(places_at)
        return False
    elif role in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE, Atspi.Role.LAYERED_PANE) and not showing(acc):
        if WITH_HIDDEN_LISTS:
            out.append("hidden-column " + "|".join(hidden_rows(acc)))
        return False
    elif role in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE):
        if showing(acc):
            table = acc.get_table_iface()
            rows = []
            selected = []
            rows_at = []
            if table is not None:
                columns = table.get_n_columns()
                for r in range(min(table.get_n_rows(), MAX_ROWS)):
                    # The row's first cell that shows text: the name may follow an icon's cell.
                    cells = [table.get_accessible_at(r, c) for c in range(columns)]
                    texts = [shown_text(cell) for cell in cells]
                    rows.append(next((t for t in texts if t), item_name(cells[0] if cells else None)))
                    if table.is_row_selected(r):
                        selected.append(rows[-1])
                    named = next((cell for cell, t in zip(cells, texts) if t), None)
                    box = named.get_extents(Atspi.CoordType.SCREEN) if named is not None and WITH_ROWS_AT else None
                    if box is not None and box.width > 0 and box.height > 0:
                        # A few pixels into the name: a list's name cell runs on past its text.
                        rows_at.append("row-at %d %d %s" % (box.x + min(8, box.width // 2), box.y + box.height // 2,
                                                            rows[-1]))
            out.append("column " + "|".join(rows))
            out.extend("selected " + name for name in selected)
            out.extend(rows_at)
        return False
    elif role == Atspi.Role.LAYERED_PANE:
        # The grid of icons: its items are its children.
        if showing(acc):
            items = [acc.get_child_at_index(i) for i in range(min(acc.get_child_count(), MAX_ROWS))]
            out.append("column " + "|".join(item_name(item) for item in items))
            out.extend("selected " + item_name(item) for item in items
                       if item is not None and item.get_state_set().contains(Atspi.StateType.SELECTED))
            out.extend("item-at %s %s" % (centre(item), item_name(item)) for item in items
                       if item is not None and showing(item))
        return False
    return True


def main():
    pid = int(sys.argv[1])
    lines = []
    for app in at.applications(pid):
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is None or not showing(window):
                continue
            kind = "dialog" if window.get_role() in (Atspi.Role.DIALOG, Atspi.Role.ALERT) else "window"
            if kind == "window" and window.get_child_count() > 0 and window.get_child_at_index(0).get_role() in (
                    Atspi.Role.MENU, Atspi.Role.POPUP_MENU):
                lines.append("menu")
                box = at.extents(window)
                lines.append("menu-rows %d %d" % (box.y, box.y + box.height))
                at.visit(window, lambda acc: read(acc, lines, False), MAX_DEPTH, tolerant=True)
                continue
            lines.append(kind + " " + (window.get_name() or ""))
            # A part that changes while it is read is left out: it is read again next time.
            at.visit(window, lambda acc: read(acc, lines, kind == "dialog"), MAX_DEPTH, tolerant=True)
    for line in lines:
        print(line)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # noqa: BLE001
        # The program left the bus or changed while it was read: nothing to report this time, but why,
        # for a case that fails on it.
        print("read nothing: %s: %s" % (type(e).__name__, e), file=sys.stderr)
