#!/usr/bin/python3
"""Prints how many rows the conversation list of the program with the given process id shows, once the
count has held still for two seconds, as a screen reader would find them:  count-rows.py PID"""
import importlib.util
import os
import sys
import time

# The list is found as the row reader beside it finds it.
_spec = importlib.util.spec_from_file_location(
    "read_rows", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conversation-list", "tests",
                              "read-rows.py"))
read_rows = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(read_rows)
Atspi, GLib, conversation_list = read_rows.at.Atspi, read_rows.at.GLib, read_rows.conversation_list


def count(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        table = conversation_list(app)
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
