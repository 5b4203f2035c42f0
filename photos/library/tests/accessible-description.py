#!/usr/bin/python3
"""Prints the description a screen reader reads for the first object of the program with the given
process id whose role and name are those given; it looks again until one shows (at most 30 s). With
--focus it first gives that object the keyboard focus, as a screen reader does.
    accessible-description.py PID ROLE NAME [--focus]"""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402


def main():
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]

    def found():
        app = at.application(pid)
        return at.find(app, role, where=lambda acc: (acc.get_name() or "") == name) if app is not None else None

    try:
        acc = at.wait_for(at.deadline(30), found, role + " " + name)
    except at.Timeout:
        print("not found")
        return 1
    if "--focus" in sys.argv[4:] and not acc.get_component_iface().grab_focus():
        print("no focus")
        return 1
    print(acc.get_description() or "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
