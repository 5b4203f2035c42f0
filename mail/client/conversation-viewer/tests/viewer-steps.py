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
to the focused window, once one of the program's windows has the focus; drop:TEXT=PATH|PATH... drags the
files from a window of this reader's own, as from a file manager, with the pointer onto the middle of the
first showing message document that holds TEXT and drops them there; droplink:TEXT=URL|URL... drags the
addresses so, as a web browser drags a link, printing "hint|shown" or "hint|hidden" by whether the
program shows its drop hint while the pointer rests over the document, then "drop|done" or
"drop|failed" by what the program answered the drop; places:NAME prints "X Y W H" of every showing object named NAME, in
the tree's order; scroll:NAME=end (or =start) moves the vertical bar of the showing scroll pane named
NAME to its end (start), as a screen reader's user moves it; hover:NAME rests the pointer on the middle
of the first showing object named NAME; tooltip waits for a tooltip on the screen and prints "X Y W H";
doctext:TEXT prints the whole text (line breaks as "\n") of the deepest object of a showing message
document whose text holds TEXT; pointed:NAME prints the name of the
object the program reports at the middle of the first showing object named NAME, as a screen reader's
pointer review asks."""
import pathlib
import subprocess
import sys
import time

import gi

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


def drop(place, uris, pid=None):
    """Drags the addresses `uris` from a window of ours onto the screen point `place` and drops them
    there; whether the drop came about. With `pid`, prints whether that program shows its drop hint
    while the pointer rests there, and what it answered the drop."""
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gtk
    Gtk.init(None)
    win = Gtk.Window(title="Files to drop")
    # Never focused: the program's window keeps the keys typed after the drop.
    win.set_accept_focus(False)
    win.set_focus_on_map(False)
    win.set_keep_above(True)
    box = Gtk.EventBox()
    box.set_size_request(120, 60)
    win.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    state = {"began": False, "ended": False, "failed": False}
    box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    box.connect("drag-begin", lambda *_a: state.update(began=True))
    box.connect("drag-end", lambda *_a: state.update(ended=True))
    box.connect("drag-failed", lambda *_a: state.update(failed=True) or False)
    screen = Gdk.Screen.get_default()
    win.move(screen.get_width() - 160, screen.get_height() - 100)
    win.show_all()

    def run(until, deadline):
        while not until() and time.monotonic() < deadline:
            while Gtk.events_pending():
                Gtk.main_iteration_do(False)
            time.sleep(0.01)
        return until()

    deadline = time.monotonic() + TIMEOUT
    if not run(lambda: box.get_mapped() and box.get_window() is not None, deadline):
        return False
    run(lambda: False, time.monotonic() + 0.3)  # placed by the window manager
    _, ox, oy = box.get_window().get_origin()
    sx, sy = ox + 60, oy + 30
    ex, ey = place
    # The press and the first moves past the drag threshold, again when the drag did not begin.
    for _attempt in range(3):
        command = ["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"]
        for i in range(1, 6):
            command += ["mousemove", str(sx - 4 * i), str(sy - 2 * i), "sleep", "0.02"]
        mover = subprocess.Popen(command)
        run(lambda: mover.poll() is not None, deadline)
        if run(lambda: state["began"], min(deadline, time.monotonic() + 10)):
            break
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
    else:
        return False
    # Over to the document in steps, as a hand moves, a rest over it, and the drop.
    command = ["xdotool"]
    for i in range(1, 11):
        command += ["mousemove", str(sx + (ex - sx) * i // 10), str(sy + (ey - sy) * i // 10), "sleep", "0.05"]
    command += ["mousemove", str(ex + 3), str(ey), "sleep", "0.3", "mousemove", str(ex), str(ey), "sleep", "0.3"]
    if pid is None:
        command += ["mouseup", "1"]
    mover = subprocess.Popen(command)
    run(lambda: mover.poll() is not None, deadline)
    if pid is not None:
        # Read while the pointer rests: the drag goes on meanwhile, this process answering its data.
        hint = any(acc.get_role() == Atspi.Role.LABEL and showing(acc) and acc.get_name() == "Drop files here"
                   for acc in walk(application(pid)))
        print("hint|" + ("shown" if hint else "hidden"))
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
    run(lambda: state["ended"], deadline)
    win.destroy()
    run(lambda: False, time.monotonic() + 0.1)
    if pid is not None:
        print("drop|" + ("failed" if state["failed"] else "done"))
    return state["ended"]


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
    if verb == "pointed":
        def find():
            acc = named(pid, arg)
            if acc is None:
                return None
            x, y, w, h = extents(acc)
            # The deepest object there, asked of each parent in turn from the top-level window down.
            app = application(pid)
            for i in range(app.get_child_count()):
                at = app.get_child_at_index(i)
                if at is None or not showing(at) or at.get_component_iface() is None:
                    continue
                fx, fy, fw, fh = extents(at)
                if not (fx <= x + w // 2 < fx + fw and fy <= y + h // 2 < fy + fh):
                    continue
                for _depth in range(60):
                    inner = at.get_accessible_at_point(x + w // 2, y + h // 2, Atspi.CoordType.SCREEN) \
                        if at.get_component_iface() is not None else None
                    if inner is None or inner == at:
                        break
                    at = inner
                return at.get_name()
            return None
        name = retrying(find)
        if name is not None:
            print(name)
        return name is not None
    if verb in ("drop", "droplink"):
        text, _, targets = arg.partition("=")
        place = retrying(lambda: next(((x + w // 2, y + min(h // 2, 40)) for (x, y, w, h), words in documents()
                                       if text in words), None))
        if verb == "drop":
            return place is not None and drop(place, [GLib.filename_to_uri(path, None) for path in targets.split("|")])
        return place is not None and drop(place, targets.split("|"), pid)
    if verb == "places":
        def find():
            app = application(pid)
            found = [acc for acc in walk(app) if acc.get_name() == arg and showing(acc)] if app is not None else []
            return found or None
        found = retrying(find)
        for acc in found or []:
            print("%d %d %d %d" % extents(acc))
        return found is not None
    if verb == "scroll":
        name, _, where = arg.partition("=")
        def find():
            pane = named(pid, name)
            if pane is None:
                return None
            for i in range(pane.get_child_count()):
                bar = pane.get_child_at_index(i)
                if bar is not None and bar.get_role() == Atspi.Role.SCROLL_BAR and \
                        bar.get_state_set().contains(Atspi.StateType.VERTICAL) and bar.get_value_iface() is not None:
                    return bar
            return None
        bar = retrying(find)
        if bar is None:
            return False
        value = bar.get_maximum_value() if where == "end" else bar.get_minimum_value()
        bar.set_current_value(value)
        # Once the pane has moved its contents.
        time.sleep(0.3)
        return True
    if verb == "hover":
        acc = retrying(lambda: named(pid, arg))
        if acc is None:
            return False
        x, y, w, h = extents(acc)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2 + 3), str(y + h // 2)], check=True)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)], check=True)
        return True
    if verb == "tooltip":
        # A tooltip is a window of its own on the screen, which the toolkit gives no accessible of its own.
        def find():
            tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
            for line in tree.splitlines():
                window = line.strip().split(" ", 1)[0]
                if not window.startswith("0x"):
                    continue
                kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True,
                                      text=True).stdout
                if "_NET_WM_WINDOW_TYPE_TOOLTIP" not in kind:
                    continue
                info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
                fields = dict(part.strip().split(":", 1) for part in info.splitlines() if ":" in part)
                if fields.get("Map State", "").strip() != "IsViewable":
                    continue
                return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                      "Height"))
            return None
        found = retrying(find)
        if found is not None:
            print("%d %d %d %d" % found)
        return found is not None
    if verb == "doctext":
        def find():
            best = None
            for app in at.applications():
                for acc in walk(app):
                    if acc.get_role() == Atspi.Role.DOCUMENT_WEB and showing(acc):
                        for inner in walk(acc):
                            if arg in text_of(inner):
                                best = text_of(inner)
            return best
        text = retrying(find)
        if text is not None:
            print(text.replace("\n", "\\n"))
        return text is not None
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
