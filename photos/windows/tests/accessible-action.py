#!/usr/bin/python3
"""Does an action of an object of the program with the given process id, as a screen reader does it:
the first object with the role and the name (looked for inside the first object with the role and
name given after --in, when given) whose action is named ACTION. With --row-check it acts on the
first part of the row's cell the object is or is a part of (a list's check box, which has no name of
its own).
It looks again until the object shows (at most 30 s) and prints "done" or what it did not find.
    accessible-action.py PID ROLE NAME ACTION [--in ROLE NAME] [--row-check]"""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402


def action_index(acc, action):
    iface = acc.get_action_iface()
    if iface is None:
        return None
    for i in range(iface.get_n_actions()):
        if iface.get_action_name(i) == action:
            return i
    return None


def target(pid, role, name, action, within, row_check):
    app = at.application(pid)
    if app is None:
        return None
    root = at.find(app, within[0], within[1]) if within else app
    if root is None:
        return None
    found = at.find(root, role, name, where=lambda acc: row_check or action_index(acc, action) is not None)
    if found is not None and row_check:
        # The row's cell holds its parts; a part alone is one of its parent's.
        row = found if found.get_child_count() >= 2 else found.get_parent()
        found = row.get_child_at_index(0)
    if found is None or action_index(found, action) is None:
        return None
    return found


def main():
    args = sys.argv[1:]
    row_check = "--row-check" in args
    if row_check:
        args.remove("--row-check")
    within = None
    if "--in" in args:
        at_in = args.index("--in")
        within = (args[at_in + 1], args[at_in + 2])
        del args[at_in:at_in + 3]
    pid, role, name, action = int(args[0]), args[1], args[2], args[3]
    try:
        acc = at.wait_for(at.deadline(30), lambda: target(pid, role, name, action, within, row_check),
                          "%s %s with %s" % (role, name, action))
        acc.get_action_iface().do_action(action_index(acc, action))
    except at.Timeout as timeout:
        print(timeout)
        return 1
    print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
