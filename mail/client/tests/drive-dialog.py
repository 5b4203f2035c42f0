#!/usr/bin/python3
"""Drives a dialog of the program with the given process id as a screen reader's user would, through
AT-SPI:  drive-dialog.py PID TITLE STEP...

TITLE is the dialog's window title, or "-" for the first dialog shown; "TITLE|TEXT" picks the dialog of
that title that shows a label holding TEXT (a closed dialog may still be listed for a while). Each STEP is one of
  text:NAME:N=VALUE    types VALUE into the N-th (from 0) showing text field named NAME
  combo:NAME:N=INDEX   selects item INDEX of the N-th showing combo box named NAME
NAME "#" stands for any name (a combo box is named by its chosen item, not by its label).
  focus:NAME:N         gives the N-th showing text field named NAME the keyboard focus
  holds:NAME:N=VALUE   waits until the N-th showing text field named NAME holds VALUE
  click:LABEL          presses the showing button labelled LABEL (mnemonics left out)
  print                prints the texts of the dialog's showing labels, one per line
  gone                 waits until the dialog is no longer shown
Fields are named by their labels, as screen readers name them. Steps wait for their widget to show."""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi, GLib  # noqa: E402

DEADLINE = at.deadline(60)


def still_showing(dialog):
    try:
        return at.showing(dialog)
    except GLib.Error:  # the dialog is gone from the bus
        return False


def find_dialog(pid, title):
    title, _, text = title.partition("|")
    app = at.application(pid)
    if app is None:
        return None
    for j in range(app.get_child_count()):
        win = app.get_child_at_index(j)
        if win is None or not at.showing(win):
            continue
        if at.is_role(win, (Atspi.Role.DIALOG, Atspi.Role.ALERT)) and title in ("-", win.get_name()):
            if not text or at.find(win, Atspi.Role.LABEL, where=lambda a: text in (a.get_name() or "")):
                return win
    return None


def wait_for(what, probe):
    try:
        return at.wait_for(DEADLINE, probe, what)
    except at.Timeout as e:
        print(e, file=sys.stderr)
        sys.exit(1)


def position(acc):
    box = acc.get_component_iface().get_extents(Atspi.CoordType.WINDOW)
    return (box.y, box.x)


def nth(dialog, roles, name, n):
    """The n-th match from the top of the dialog down."""
    hits = [a for a in at.walk(dialog)
            if at.is_role(a, roles) and at.showing(a) and name in ("#", at.name_of(a))]
    hits.sort(key=position)
    return hits[n] if len(hits) > n else None


def main():
    pid, title, steps = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    dialog = wait_for("dialog " + title, lambda: find_dialog(pid, title))
    for step in steps:
        kind, _, rest = step.partition(":")
        if kind == "text" or kind == "combo":
            target, _, value = rest.partition("=")
            name, _, n = target.rpartition(":")
            roles = (Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.ENTRY) if kind == "text" \
                else (Atspi.Role.COMBO_BOX,)
            widget = wait_for(step, lambda: nth(dialog, roles, name, int(n)))
            if kind == "text":
                widget.get_editable_text_iface().set_text_contents(value)
            else:
                widget.get_selection_iface().select_child(int(value))
        elif kind == "focus" or kind == "holds":
            target, _, value = rest.partition("=")
            name, _, n = target.rpartition(":")
            roles = (Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.ENTRY)
            widget = wait_for(step, lambda: nth(dialog, roles, name, int(n)))
            if kind == "focus":
                widget.get_component_iface().grab_focus()
                wait_for(step + " focused",
                         lambda: True if widget.get_state_set().contains(Atspi.StateType.FOCUSED) else None)
            else:
                def holds():
                    text = widget.get_text_iface()
                    count = Atspi.Text.get_character_count(widget) if text is not None else 0
                    return True if Atspi.Text.get_text(widget, 0, count) == value else None
                wait_for(step, holds)
        elif kind == "click":
            button = wait_for(step, lambda: nth(dialog, (Atspi.Role.PUSH_BUTTON,), rest, 0))
            wait_for(step + " sensitive",
                     lambda: True if at.has_state(button, Atspi.StateType.SENSITIVE) else None)
            button.get_action_iface().do_action(0)
        elif kind == "gone":
            wait_for(step, lambda: None if still_showing(dialog) else True)
        elif kind == "print":
            for acc in at.walk(dialog):
                if acc.get_role() == Atspi.Role.LABEL and at.showing(acc):
                    print(acc.get_name())
        else:
            print("unknown step " + step, file=sys.stderr)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
