#!/usr/bin/python3
"""Prints how many rows the conversation list of the program with the given process id shows, once the
count has held still for two seconds, as a screen reader would find them:  count-rows.py PID"""
import importlib.util
import os
import sys
import time

# The list is found as the row reader beside it finds it, through the shared reader it uses.
_spec = importlib.util.spec_from_file_location(
    "read_rows", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conversation-list", "tests",
                              "read-rows.py"))
read_rows = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(read_rows)
at, conversation_list = read_rows.at, read_rows.conversation_list


def count(pid):
    app = at.application(pid)
    table = conversation_list(app) if app is not None else None
    rows = table.get_table_iface() if table is not None else None
    return rows.get_n_rows() if rows is not None else None


def main():
    pid = int(sys.argv[1])
    until = at.deadline(60)
    last, since = None, time.monotonic()

    def steady():
        nonlocal last, since
        now = count(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif now is not None and time.monotonic() - since >= 2:
            return now
        return None

    try:
        print(at.wait_for(until, steady, "a steady conversation list", 0.2))
    except at.Timeout:
        print("no steady conversation list found", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
