#!/usr/bin/python3
"""Watches, for the unread-count benchmark, the count beside the folder row NAME in the folder list
of the mail program with the given process id, as a screen reader reads it, until SECONDS after the
monotonic time START (both in seconds, as CLOCK_MONOTONIC counts them):

    unread-steps.py PID START SECONDS NAME

One line "T COUNT" is printed for the first count read and for each change after it (T in seconds
since START; COUNT empty for a row without a count)."""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def folders(acc, depth=0):
    if acc is None or depth > 20:
        return None
    if acc.get_role() == Atspi.Role.TREE_TABLE and acc.get_name() == "Folders":
        return acc
    for i in range(min(acc.get_child_count(), 50)):
        found = folders(acc.get_child_at_index(i), depth + 1)
        if found is not None:
            return found
    return None


def text_of(cell, depth=0):
    if cell is None or depth > 3:
        return ""
    if cell.get_name():
        return cell.get_name()
    for i in range(cell.get_child_count()):
        text = text_of(cell.get_child_at_index(i), depth + 1)
        if text:
            return text
    return ""


def row_of(table, name):
    iface = table.get_table_iface()
    for row in range(min(iface.get_n_rows(), 200)):
        if text_of(iface.get_accessible_at(row, 0)) == name:
            return row
    return None


def main():
    pid, start, seconds, name = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    until = start + seconds
    app = table = row = None
    shown = None
    while time.monotonic() < until:
        try:
            if app is None:
                app = application(pid)
            if app is not None and table is None:
                table = folders(app)
            if table is not None and row is None:
                row = row_of(table, name)
            if row is not None:
                iface = table.get_table_iface()
                # The row may have moved (a row added above it): it is looked for again.
                if text_of(iface.get_accessible_at(row, 0)) != name:
                    row = None
                    continue
                count = text_of(iface.get_accessible_at(row, 1))
                if count != shown:
                    shown = count
                    print("%.3f %s" % (time.monotonic() - start, count), flush=True)
        except GLib.Error:
            # Gone under the read (a row redrawn, the tree replaced): looked for again.
            table = row = None
        time.sleep(0.01)


if __name__ == "__main__":
    main()
