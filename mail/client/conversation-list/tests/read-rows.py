#!/usr/bin/python3
"""Prints the accessible names of the first rows of the conversation list of the program with the
given process id, one per line, as a screen reader would read them:  read-rows.py PID COUNT"""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi  # noqa: E402


def conversation_list(app):
    # The folder list beside it is a table too.
    for role in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE):
        table = at.find(app, role, where=lambda acc: acc.get_name() != "Folders", max_depth=20)
        if table is not None:
            return table
    return None


def first_rows(pid, count):
    app = at.application(pid)
    table = conversation_list(app) if app is not None else None
    rows = table.get_table_iface() if table is not None else None
    if rows is None:
        return None
    names = []
    for row in range(min(count, rows.get_n_rows())):
        cell = rows.get_accessible_at(row, 0)
        names.append(cell.get_name() if cell is not None else "")
    return names if len(names) == count else None


def main():
    pid, count = int(sys.argv[1]), int(sys.argv[2])
    try:
        names = at.wait_for(at.deadline(30), lambda: first_rows(pid, count), "the conversation list", 0.2)
    except at.Timeout:
        print("no conversation list found", file=sys.stderr)
        return 1
    print("\n".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
