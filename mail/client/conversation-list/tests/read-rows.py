#!/usr/bin/python3
"""Prints the accessible names of the first rows of the conversation list of the program with the
given process id, one per line, as a screen reader would read them:  read-rows.py PID COUNT"""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def find(acc, role, depth=0):
    if acc is None or depth > 20:
        return None
    # The folder list beside it is a table too.
    if acc.get_role() == role and acc.get_name() != "Folders":
        return acc
    for i in range(acc.get_child_count()):
        found = find(acc.get_child_at_index(i), role, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid, count = int(sys.argv[1]), int(sys.argv[2])
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_process_id() != pid:
                continue
            try:
                table = find(app, Atspi.Role.TREE_TABLE) or find(app, Atspi.Role.TABLE)
                if table is None:
                    continue
                rows = table.get_table_iface()
                names = []
                for row in range(min(count, rows.get_n_rows()) if rows else 0):
                    cell = rows.get_accessible_at(row, 0)
                    names.append(cell.get_name() if cell is not None else "")
            except GLib.Error:
                # An object went away while it was read (a row redrawn, a child replaced): read again.
                continue
            if len(names) == count:
                print("\n".join(names))
                return 0
        time.sleep(0.2)
    print("no conversation list found", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
