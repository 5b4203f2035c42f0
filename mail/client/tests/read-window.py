#!/usr/bin/python3
"""Reads the windows of the mail program with the given process id as a screen reader does, through
AT-SPI:  read-window.py PID STEP...

  windows         prints one line per showing top-level window: its role and name, "ROLE|NAME"
  buttons:TITLE   prints one line per showing push or toggle button of the window named TITLE ("-": the
                  first showing window that is not the main window): "ROLE|NAME|PLACE", PLACE "toolbar"
                  for the row of the window's header bar (that of its close button) and "body" elsewhere
  button:NAME     waits until a button named NAME shows
  menu:NAME       presses the showing menu button named NAME and prints the names of its menu's items, one
                  a line, with "|insensitive" after one that cannot be chosen; then Escape
  status:TEXT     waits until the main window's status bar shows TEXT
  label:TEXT      waits until a showing label of a window holds TEXT and prints the label's text
  labels          prints the text of every showing label of the windows, one a line (its line breaks
                  as spaces)
  panes           prints one line per showing divider of the main window, outermost first: its place on
                  the screen and its position, "X Y WIDTH HEIGHT POSITION"
  document:TEXT   waits until a web document (a message's or an editor's, in the program's web processes,
                  each its own accessible application) holds TEXT
Each step waits (up to a minute) for what it reads to show."""
import pathlib
import subprocess
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi  # noqa: E402

DEADLINE = at.deadline(60)
BUTTONS = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)
application, showing = at.application, at.showing


def walk(acc):
    # The rows of lists hold no buttons, and there are thousands of them.
    return at.walk(acc, prune=lambda a: at.is_role(a, (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE)))


def windows(pid):
    app = application(pid)
    if app is None:
        return []
    found = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None and showing(window):
            found.append(window)
    return found


def settled(probe):
    """What probe returns once it reads without an object going away under it, and finds something."""
    return at.wait_for(DEADLINE, lambda: probe() or None, "what the step reads", 0.2)


def buttons(pid, title):
    def read():
        window = next((w for w in windows(pid) if w.get_name() == title or (title == "-" and w.get_name() != "Mail")),
                      None)
        if window is None:
            return None
        found = [acc for acc in walk(window) if acc.get_role() in BUTTONS and showing(acc)]
        # The header bar is the row of the window's own close button.
        close = next((acc for acc in found if acc.get_name() == "Close"), None)
        bar = close.get_extents(Atspi.CoordType.SCREEN) if close is not None else None
        lines = []
        for acc in found:
            box = acc.get_extents(Atspi.CoordType.SCREEN)
            in_bar = bar is not None and box.y < bar.y + bar.height and bar.y < box.y + box.height
            lines.append("%s|%s|%s" % (acc.get_role_name(), acc.get_name() or "", "toolbar" if in_bar else "body"))
        return lines
    return settled(read)


def find_button(pid, name):
    for window in windows(pid):
        for acc in walk(window):
            if acc.get_role() in BUTTONS and showing(acc) and acc.get_name() == name:
                return acc
    return None


def menu(pid, name):
    button = settled(lambda: find_button(pid, name))
    button.get_action_iface().do_action(0)

    # A menu button's menu reads as its items, the button's children.
    def items():
        lines = []
        for i in range(button.get_child_count()):
            item = button.get_child_at_index(i)
            if item is None or item.get_role() not in (Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM):
                continue
            sensitive = at.has_state(item, Atspi.StateType.SENSITIVE)
            lines.append(item.get_name() + ("" if sensitive else "|insensitive"))
        return lines
    lines = settled(items)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    return lines


def status_shows(pid, text):
    def read():
        for window in windows(pid):
            for acc in walk(window):
                # A status bar reads as the message on its top.
                if acc.get_role() == Atspi.Role.STATUS_BAR and text in (acc.get_name() or ""):
                    return True
        return None
    return settled(read)


def label_holding(pid, text):
    def read():
        for window in windows(pid):
            for acc in walk(window):
                if acc.get_role() == Atspi.Role.LABEL and showing(acc) and text in (acc.get_name() or ""):
                    return acc.get_name()
        return None
    return settled(read)


def labels(pid):
    def read():
        return [(acc.get_name() or "").replace("\n", " ") for window in windows(pid) for acc in walk(window)
                if acc.get_role() == Atspi.Role.LABEL and showing(acc)]
    return settled(read)


def document_holds(text):
    def read():
        for app in at.applications():
            for acc in walk(app):
                if acc.get_role() == Atspi.Role.DOCUMENT_WEB:
                    for child in walk(acc):
                        if text in at.text_of(child):
                            return True
        return None
    return settled(read)


def panes(pid):
    def read():
        window = next((w for w in windows(pid) if w.get_name() == "Mail"), None)
        if window is None:
            return None
        found = []
        for acc in walk(window):
            if at.is_role(acc, Atspi.Role.SPLIT_PANE) and showing(acc):
                box = at.extents(acc)
                found.append("%d %d %d %d %d" % (box.x, box.y, box.width, box.height,
                                                 acc.get_current_value()))
        return found
    return settled(read)


def main():
    pid, steps = int(sys.argv[1]), sys.argv[2:]
    try:
        for step in steps:
            verb, _, rest = step.partition(":")
            if verb == "windows":
                for window in settled(lambda: windows(pid)):
                    print("%s|%s" % (window.get_role_name(), window.get_name()))
            elif verb == "buttons":
                print("\n".join(buttons(pid, rest)))
            elif verb == "button":
                settled(lambda: find_button(pid, rest))
            elif verb == "menu":
                print("\n".join(menu(pid, rest)))
            elif verb == "panes":
                print("\n".join(panes(pid)))
            elif verb == "document":
                document_holds(rest)
            elif verb == "label":
                print(label_holding(pid, rest))
            elif verb == "labels":
                print("\n".join(labels(pid)))
            elif verb == "status":
                status_shows(pid, rest)
            else:
                print("unknown step " + step, file=sys.stderr)
                return 2
            sys.stdout.flush()
    except at.Timeout:
        print("timed out at " + step, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
