#!/usr/bin/python3
"""Prints the screen position of the middle of the first object of the program with the given
process id whose role and name are those given, as "X Y"; it looks again until one shows (at most
30 s).
    accessible-center.py PID ROLE NAME [--extents]
With --extents it prints the object's box instead, as "X Y WIDTH HEIGHT"."""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402


def shown_box(pid, role, name):
    app = at.application(pid)
    found = at.find(app, role, where=lambda acc: (acc.get_name() or "") == name) if app is not None else None
    if found is None:
        return None
    box = at.extents(found)
    return box if box.width > 0 and box.height > 0 else None


def main():
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    try:
        box = at.wait_for(at.deadline(30), lambda: shown_box(pid, role, name), role + " " + name)
    except at.Timeout:
        print("not found")
        return 1
    if "--extents" in sys.argv[4:]:
        print("%d %d %d %d" % (box.x, box.y, box.width, box.height))
    else:
        print("%d %d" % (box.x + box.width // 2, box.y + box.height // 2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
