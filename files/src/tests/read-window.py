#!/usr/bin/python3
"""Prints what the file manager with the given process id shows, as a screen reader reads it, once:
    read-window.py PID
one line per item: "window TITLE" for each window, "tab NAME" for each tab ("tab* NAME" for the
selected one), "column ROW|ROW|..." for each folder list on screen with the names of its rows, and
"dialog TITLE" for each dialog, followed by "label TEXT" and "entry TEXT" for its labels and text
fields on screen. Prints nothing while the program is not on the accessibility bus."""
import sys
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40
MAX_ROWS = 200


def showing(acc):
    states = acc.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def walk(acc, out, in_dialog=False, depth=0):
    if acc is None or depth > MAX_DEPTH:
        return
    role = acc.get_role()
    if role == Atspi.Role.PAGE_TAB:
        selected = acc.get_state_set().contains(Atspi.StateType.SELECTED)
        out.append(("tab* " if selected else "tab ") + (acc.get_name() or ""))
    elif in_dialog and role == Atspi.Role.LABEL and showing(acc):
        out.append("label " + (acc.get_name() or ""))
    elif in_dialog and role in (Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.SPIN_BUTTON) and showing(acc):
        text = acc.get_text_iface()
        out.append("entry " + (text.get_text(0, text.get_character_count()) if text else ""))
    elif role in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE):
        if showing(acc):
            table = acc.get_table_iface()
            rows = []
            if table is not None:
                for r in range(min(table.get_n_rows(), MAX_ROWS)):
                    cell = table.get_accessible_at(r, 0)
                    rows.append(cell.get_name() if cell is not None else "")
            out.append("column " + "|".join(rows))
        return
    for i in range(acc.get_child_count()):
        walk(acc.get_child_at_index(i), out, in_dialog, depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    lines = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is None or not showing(window):
                continue
            kind = "dialog" if window.get_role() == Atspi.Role.DIALOG else "window"
            lines.append(kind + " " + (window.get_name() or ""))
            walk(window, lines, kind == "dialog")
    for line in lines:
        print(line)


if __name__ == "__main__":
    try:
        main()
    except gi.repository.GLib.Error:
        # The program left the bus or changed while it was read: nothing to report this time.
        pass
