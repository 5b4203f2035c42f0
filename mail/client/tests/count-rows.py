#!/usr/bin/python3
"""Prints how many rows the conversation list of the program with the given process id shows, once the
count has held still for two seconds, as a screen reader would find them:  count-rows.py PID"""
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


def count(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        table = find(app, Atspi.Role.TREE_TABLE) or find(app, Atspi.Role.TABLE)
        rows = table.get_table_iface() if table is not None else None
        if rows is not None:
            return rows.get_n_rows()
    return None


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + 60
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        try:
            now = count(pid)
        except GLib.Error:
            # An object went away while it was read: read again.
            now = None
        if now != last:
            last, since = now, time.monotonic()
        elif now is not None and time.monotonic() - since >= 2:
            print(now)
            return 0
        time.sleep(0.2)
    print("no steady conversation list found", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
