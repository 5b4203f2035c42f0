#!/usr/bin/python3
"""Drives and reads the reading pane and the composers of the program with the given process id as a
user with a screen reader and a pointer would, step by step:

    viewer-steps.py PID STEP...

select:ROW selects row ROW of the conversation list alone, as a click does; text:TEXT waits until a
message document shows TEXT; documents prints one line a showing message document, "X Y W H|TEXT" (its
place on the screen and its words); click:NAME clicks with the pointer the middle of the first showing
object named NAME (a label or a button); link:NAME clicks so the link named NAME in a message document;
absent:NAME holds when nothing named NAME shows; press:NAME presses the first showing button named NAME;
label:TEXT waits until a showing label holds TEXT and prints its text; place:NAME prints "X Y W H" of the
first showing object named NAME; window:TITLE prints "X Y W H" of the window titled TITLE; nameless:TITLE
prints one line "ROLE|LABEL" for each showing button, toggle, text, combo or slider of the window titled
TITLE that has no name (LABEL: the label that points at it, if any); key:KEYS sends KEYS (xdotool's names)
to the focused window, once one of the program's windows has the focus."""
import pathlib
import subprocess
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi, GLib  # noqa: E402

application, text_of, showing = at.application, at.text_of, at.showing

TIMEOUT = 60


def walk(acc):
    # A list's rows are many and hold nothing this looks for.
    return at.walk(acc, 60, prune=lambda a: at.is_role(a, (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE)))


def extents(acc):
    box = at.extents(acc)
    return box.x, box.y, box.width, box.height


def retrying(reading):
    """What `reading` returns once no object it reads goes away under it; None until the deadline."""
    try:
        return at.wait_for(at.deadline(TIMEOUT), reading, "the step", 0.2)
    except at.Timeout:
        return None


def documents():
    """The showing message documents: they live in the web processes, each an application of its own."""
    out = []
    for other in at.applications():
        for acc in walk(other):
            if acc.get_role() == Atspi.Role.DOCUMENT_WEB and showing(acc):
                words = " ".join(text_of(child) for child in walk(acc) if child is not acc).split()
                out.append((extents(acc), " ".join(words)))
    return out


def named(pid, name):
    app = application(pid)
    for acc in walk(app) if app is not None else []:
        if acc.get_name() == name and showing(acc):
            return acc
    return None


def window(pid, title):
    app = application(pid)
    for i in range(app.get_child_count() if app is not None else 0):
        frame = app.get_child_at_index(i)
        if frame is not None and frame.get_name() == title and showing(frame):
            return frame
    return None


def active_window(pid):
    app = application(pid)
    for i in range(app.get_child_count() if app is not None else 0):
        frame = app.get_child_at_index(i)
        if frame is not None and at.has_state(frame, Atspi.StateType.ACTIVE):
            return frame
    return None


def select(pid, row):
    def attempt():
        for acc in walk(application(pid)):
            if acc.get_role() in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE):
                table = acc.get_table_iface()
                # The folder list is a table too, with two columns.
                if table is None or table.get_n_rows() <= row or table.get_n_columns() != 1:
                    continue
                for other in range(table.get_n_rows()):
                    if other != row and table.is_row_selected(other):
                        table.remove_row_selection(other)
                if table.is_row_selected(row) or table.add_row_selection(row):
                    return True
        return None
    return attempt


NAMED_ROLES = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.TEXT, Atspi.Role.ENTRY,
               Atspi.Role.COMBO_BOX, Atspi.Role.SLIDER, Atspi.Role.SPIN_BUTTON, Atspi.Role.CHECK_BOX,
               Atspi.Role.RADIO_BUTTON)


def nameless(frame):
    out = []
    for acc in walk(frame):
        if acc.get_role() not in NAMED_ROLES or not showing(acc) or acc.get_name():
            continue
        # Without a name of its own, what a screen reader reads is the label that points at it.
        out.append("%s|%s" % (acc.get_role_name(), at.name_of(acc)))
    return out


def step(pid, what):
    verb, _, arg = what.partition(":")
    if verb == "select":
        return retrying(select(pid, int(arg))) is not None
    if verb == "text":
        return retrying(lambda: True if any(arg in t for _, t in documents()) else None) is not None
    if verb == "documents":
        for (x, y, w, h), words in retrying(lambda: documents() or None) or []:
            print("%d %d %d %d|%s" % (x, y, w, h, words))
        return True
    if verb in ("click", "place"):
        acc = retrying(lambda: named(pid, arg))
        if acc is None:
            return False
        x, y, w, h = extents(acc)
        if verb == "place":
            print("%d %d %d %d" % (x, y, w, h))
            return True
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"],
                       check=True)
        return True
    if verb == "link":
        def find():
            for app in at.applications():
                for acc in walk(app):
                    if acc.get_role() == Atspi.Role.LINK and acc.get_name() == arg and showing(acc):
                        x, y, w, h = extents(acc)
                        if w > 0 and h > 0:
                            return x, y, w, h
            return None
        place = retrying(find)
        if place is None:
            return False
        x, y, w, h = place
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"],
                       check=True)
        return True
    if verb == "absent":
        return named(pid, arg) is None
    if verb == "press":
        acc = retrying(lambda: named(pid, arg))
        return acc is not None and acc.get_action_iface() is not None and acc.do_action(0)
    if verb == "label":
        def find():
            for acc in walk(application(pid)):
                if acc.get_role() == Atspi.Role.LABEL and showing(acc) and arg in acc.get_name():
                    return acc.get_name()
            return None
        text = retrying(find)
        if text is not None:
            print(text)
        return text is not None
    if verb == "window":
        frame = retrying(lambda: window(pid, arg))
        if frame is not None:
            print("%d %d %d %d" % extents(frame))
        return frame is not None
    if verb == "nameless":
        frame = retrying(lambda: window(pid, arg))
        if frame is None:
            return False
        for line in nameless(frame):
            print(line)
        return True
    if verb == "key":
        # Keys go to the focused window: wait until the window manager has given the program one.
        if retrying(lambda: active_window(pid)) is None:
            return False
        subprocess.run(["xdotool", "key", "--clearmodifiers", arg], check=True)
        return True
    raise SystemExit("unknown step " + what)


def main():
    pid = int(sys.argv[1])
    for what in sys.argv[2:]:
        try:
            done = step(pid, what)
        except GLib.Error as e:
            done = False
            print("%s: %s" % (what, e), file=sys.stderr)
        sys.stdout.flush()
        if not done:
            print("step %s did not come about" % what, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
