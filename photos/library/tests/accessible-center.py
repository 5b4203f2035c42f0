#!/usr/bin/python3
"""Prints the screen position of the middle of the first object of the program with the given
process id whose role and name are those given, as "X Y"; it looks again until one shows (at most
30 s).
    accessible-center.py PID ROLE NAME [--extents]
With --extents it prints the object's box instead, as "X Y WIDTH HEIGHT"."""
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(acc, role, name, depth=0):
    if acc is None or depth > 40:
        return None
    if acc.get_role_name() == role and (acc.get_name() or "") == name:
        return acc
    for i in range(acc.get_child_count()):
        found = find(acc.get_child_at_index(i), role, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is None or app.get_process_id() != pid:
                    continue
                found = find(app, role, name)
                if found is not None:
                    box = found.get_extents(Atspi.CoordType.SCREEN)
                    if box.width > 0 and box.height > 0:
                        if "--extents" in sys.argv[4:]:
                            print("%d %d %d %d" % (box.x, box.y, box.width, box.height))
                        else:
                            print("%d %d" % (box.x + box.width // 2, box.y + box.height // 2))
                        return 0
        except gi.repository.GLib.Error:
            pass
        time.sleep(0.1)
    print("not found")
    return 1


if __name__ == "__main__":
    sys.exit(main())
