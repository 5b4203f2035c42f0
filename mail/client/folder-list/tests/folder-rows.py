#!/usr/bin/python3
"""Drives and reads the folder list of the program with the given process id as a user with a screen
reader would, step by step:

    folder-rows.py PID STEP...

wait:NAME waits until a row named NAME shows (wait:NAME=COUNT until it shows that count, wait:NAME=COUNT!
until it is also bold, wait:NAME=COUNT! with COUNT empty for no count, COUNT "+" for any count); click:NAME clicks that row with the
pointer; open:NAME clicks it once it holds folders and waits until they show; drag:START>NAME drags the conversation whose row's name starts with START onto the row
NAME (ctrl-drag: with Control held), made again while the conversation stays; undoable:TEXT waits until
a button named or described TEXT can be pressed; active and inactive wait until the main window has the focus or has lost it; conversations prints the name of each row of the conversation list, with "|selected" for a
selected one; placed prints "list|X Y W H" of the conversation list on the screen, then one line a
row: its name, "|showing" or "|hidden" by its SHOWING state and "|X Y W H" of its place; print prints one line a row: its name, "|" and its count (empty for none), then "|bold" when its
name is drawn bold and "|selected" when it is selected; whole:NAME prints "NAME|whole" when the row's name
is drawn to its last letter, "NAME|cut" when the cell or the pane ends before it; keymenu:NAME:KEY clicks the row, moves
the pointer away, presses KEY (xdotool's name, e.g. shift+F10 or Menu) and prints "menu|at row" when the
context menu that opens has its top left corner at the row's bottom left, else "menu|X Y" with the
menu's place and the row's; the menu is then closed with Escape."""
import ctypes
import pathlib
import subprocess
import sys
import time

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tests" / "support"))
import atspi_reader as at  # noqa: E402
from atspi_reader import Atspi, GLib  # noqa: E402
from atspi_reader import settled as settled_read  # noqa: E402


def find(acc, folders=True):
    """The folder list (a tree named "Folders"), or with `folders` false the conversation list."""
    roles = (Atspi.Role.TREE_TABLE,) if folders else (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE)
    return at.find(acc, roles, where=lambda a: (a.get_name() == "Folders") == folders, max_depth=20)


def text_cell(cell):
    """The cell of the row's name: the column holds the icon and the name."""
    if cell is None:
        return None
    if cell.get_text_iface() is not None and cell.get_name():
        return cell
    for i in range(cell.get_child_count()):
        child = text_cell(cell.get_child_at_index(i))
        if child is not None:
            return child
    return None


def is_bold(cell):
    text = cell.get_text_iface()
    if text is None:
        return False
    try:
        attributes = Atspi.Text.get_attribute_run(cell, 0, False)[0]
    except Exception:  # noqa: BLE001 - a cell without attributes is not bold
        return False
    weight = attributes.get("weight", "400") if attributes else "400"
    return int(weight) >= 700


def read(table):
    rows = []
    iface = table.get_table_iface()
    if iface is None:
        return rows
    for row in range(Atspi.Table.get_n_rows(table)):
        name_cell = text_cell(Atspi.Table.get_accessible_at(table, row, 0))
        count_cell = Atspi.Table.get_accessible_at(table, row, 1)
        if name_cell is None:
            continue
        state = name_cell.get_state_set()
        # The expander's states are the whole cell's, the icon's and the name's container.
        whole = Atspi.Table.get_accessible_at(table, row, 0).get_state_set()
        rows.append({
            "expandable": whole.contains(Atspi.StateType.EXPANDABLE) or state.contains(Atspi.StateType.EXPANDABLE),
            "expanded": whole.contains(Atspi.StateType.EXPANDED) or state.contains(Atspi.StateType.EXPANDED),
            "name": name_cell.get_name(),
            "count": count_cell.get_name() if count_cell is not None else "",
            "bold": is_bold(name_cell),
            "cell": name_cell,
            "selected": state.contains(Atspi.StateType.SELECTED),
        })
    return rows


def folder_list(pid, folders=True):
    app = at.application(pid)
    return find(app, folders) if app is not None else None


def matches(row, want):
    name, _, rest = want.partition("=")
    if row["name"] != name:
        return False
    if not _:
        return True
    bold = rest.endswith("!")
    count = rest[:-1] if bold else rest
    shown = row["count"] != "" if count == "+" else row["count"] == count
    return shown and (not bold or row["bold"])


def settled(deadline, reading):
    """What reading returns once no object it reads goes away under it."""
    try:
        return settled_read(deadline, reading)
    except at.Timeout as e:
        raise TimeoutError(str(e))


def until(pid, want, deadline):
    while time.monotonic() < deadline:
        table = settled(deadline, lambda: folder_list(pid))
        if table is not None:
            rows = settled(deadline, lambda: read(table))
            if any(matches(r, want) for r in rows):
                return rows
        time.sleep(0.2)
    raise TimeoutError("no row " + want)


class DragWatch:
    """Tells when a drag has begun on the display: the program that begins one owns the XdndSelection,
    which the watch takes for itself before each try."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self.x.XGetSelectionOwner.restype = ctypes.c_ulong
        self.x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise TimeoutError("no display")
        root = self.x.XDefaultRootWindow(self.display)
        self.window = self.x.XCreateSimpleWindow(self.display, root, 0, 0, 1, 1, 0, 0, 0)
        self.selection = self.x.XInternAtom(self.display, b"XdndSelection", 0)

    def arm(self):
        self.x.XSetSelectionOwner(self.display, self.selection, self.window, 0)  # CurrentTime
        self.x.XSync(self.display, 0)

    def began(self, until):
        while time.monotonic() < until:
            if self.x.XGetSelectionOwner(self.display, self.selection) not in (0, self.window):
                return True
            time.sleep(0.05)
        return False


def undo_offered(pid, text):
    """Whether the main window shows a usable button named or described `text`."""
    app = at.application(pid)
    if app is None:
        return False
    # Rows hold no buttons.
    rows = (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE)
    for acc in at.walk(app, 30, prune=lambda a: at.is_role(a, rows)):
        if acc.get_role() == Atspi.Role.PUSH_BUTTON and text in (acc.get_name(), acc.get_description()) \
                and at.has_state(acc, Atspi.StateType.SENSITIVE, Atspi.StateType.SHOWING):
            return True
    return False


def conversation_named(pid, start):
    """The cells of the conversation list whose names start with `start`."""
    table = folder_list(pid, False)
    cells = [Atspi.Table.get_accessible_at(table, r, 0)
             for r in range(Atspi.Table.get_n_rows(table) if table is not None else 0)]
    return [c for c in cells if c is not None and c.get_name().startswith(start)]


def open_row(pid, want, deadline):
    """Clicks the row `want` once it holds folders, and waits until it shows them: a click on a row whose
    folders the program has not listed yet opens nothing."""
    while not any(matches(r, want) and r["expandable"] for r in until(pid, want, deadline)):
        if time.monotonic() > deadline:
            raise TimeoutError("the row " + want + " never held folders")
        time.sleep(0.2)
    click(pid, want, deadline)
    while not any(matches(r, want) and r["expanded"] for r in until(pid, want, deadline)):
        if time.monotonic() > deadline:
            raise TimeoutError("the row " + want + " never opened")
        time.sleep(0.1)


def click(pid, want, deadline):
    box = settled(deadline, lambda: row_extents(pid, want, deadline))
    # Near the start of the name: a narrow pane clips the end of the cell.
    # Then off the rows: a pointer resting on a row shows its tooltip over the row below,
    # where the next click would land.
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + min(box.width // 2, 8)),
                    str(box.y + box.height // 2), "click", "1", "mousemove", "0", "0"], check=True)


def row_extents(pid, want, deadline):
    row = [r for r in until(pid, want, deadline) if matches(r, want)][0]
    return at.extents(row["cell"])


def wait_gone(pid, start, until):
    while settled(until, lambda: conversation_named(pid, start)):
        if time.monotonic() > until:
            return False
        time.sleep(0.1)
    return True


def drag(pid, source, target, copy, deadline):
    """Drags the conversation whose row's name starts with `source` onto the folder row `target`, with
    Control held for a copy."""
    while True:
        cells = settled(deadline, lambda: conversation_named(pid, source))
        if cells:
            break
        if time.monotonic() > deadline:
            raise TimeoutError("no conversation " + source)
        time.sleep(0.2)
    start = settled(deadline, lambda: at.extents(cells[0]))
    sx, sy = start.x + 40, start.y + start.height // 2
    # Read before the drag: the program answers the accessibility bus slowly while a drag is on.
    end = settled(deadline, lambda: row_extents(pid, target, deadline))
    ex, ey = end.x + min(end.width // 2, 8), end.y + end.height // 2 + 1
    # A busy program may take the press and the first moves long after they were made: the pointer goes
    # on to the row only once the program has begun the drag, and a drag that never began is let go and
    # made again.
    watch = DragWatch()
    for _attempt in range(3):
        watch.arm()
        command = ["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"]
        for i in range(1, 6):  # past the drag threshold
            command += ["mousemove", "--sync", str(sx + 4 * i), str(sy + 2 * i)]
        subprocess.run(command, check=True)
        if watch.began(min(deadline, time.monotonic() + 20)):
            break
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
    else:
        raise TimeoutError("the drag never began")
    # Over to the row in steps, as a hand moves. Not waiting on each move: a pointer held by a drag
    # is seen to move only slowly.
    command = []
    for i in range(1, 11):
        command += ["mousemove", str(sx + (ex - sx) * i // 10), str(sy + (ey - sy) * i // 10), "sleep", "0.05"]
    if copy:
        command += ["keydown", "ctrl"]
    command += ["mousemove", str(ex), str(ey), "sleep", "0.3", "mouseup", "1"]
    if copy:
        command += ["keyup", "ctrl"]
    subprocess.run(["xdotool"] + command, check=True)


def whole(pid, want, deadline):
    """Whether the row's name is drawn whole: its last letter ends inside the cell."""
    row = [r for r in until(pid, want, deadline) if matches(r, want)][0]
    cell = row["cell"]
    box = cell.get_extents(Atspi.CoordType.SCREEN)
    text = cell.get_text_iface()
    length = Atspi.Text.get_character_count(cell) if text is not None else 0
    if length == 0:
        raise TimeoutError("the row " + want + " has no text")
    last = Atspi.Text.get_character_extents(cell, length - 1, Atspi.CoordType.SCREEN)
    # The cell may reach past the pane, which clips it.
    table = folder_list(pid).get_extents(Atspi.CoordType.SCREEN)
    return last.x + last.width <= min(box.x + box.width, table.x + table.width)


def popup_menu(pid):
    """The showing pop-up menu of the program, if one is open."""
    def walk(acc, depth):
        if acc is None or depth > 6:
            return None
        if acc.get_role() == Atspi.Role.MENU and acc.get_state_set().contains(Atspi.StateType.SHOWING):
            return acc
        for i in range(acc.get_child_count()):
            found = walk(acc.get_child_at_index(i), depth + 1)
            if found is not None:
                return found
        return None
    app = at.application(pid)
    for j in range(app.get_child_count() if app is not None else 0):
        window = app.get_child_at_index(j)
        # Pop-up menus come in windows of their own; the main window's menus are not open.
        if window is not None and window.get_name() != "Mail":
            found = walk(window, 0)
            if found is not None:
                return found
    return None


def key_menu(pid, want, key, deadline):
    box = settled(deadline, lambda: row_extents(pid, want, deadline))
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + min(box.width // 2, 8)),
                    str(box.y + box.height // 2), "click", "1", "mousemove", "--sync", "0", "0",
                    "key", "--clearmodifiers", key], check=True)
    while True:
        menu = settled(deadline, lambda: popup_menu(pid))
        if menu is not None:
            break
        if time.monotonic() > deadline:
            raise TimeoutError("no menu opened for " + want)
        time.sleep(0.1)
    at = settled(deadline, lambda: menu.get_extents(Atspi.CoordType.SCREEN))
    row = settled(deadline, lambda: row_extents(pid, want, deadline))
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    # The row's cell starts after the expander and the icon; the menu opens under the row's whole width.
    below = abs(at.y - (row.y + row.height)) <= 2
    beside = at.x <= row.x <= at.x + at.width
    return "at row" if below and beside else "%d %d row %d %d %d %d" % (at.x, at.y, row.x, row.y, row.width,
                                                                        row.height)


def window_active(pid):
    app = at.application(pid)
    if app is None:
        return None
    for j in range(app.get_child_count()):
        frame = app.get_child_at_index(j)
        if frame is not None and frame.get_name() == "Mail":
            return at.has_state(frame, Atspi.StateType.ACTIVE)
    return None


def main():
    pid, steps = int(sys.argv[1]), sys.argv[2:]
    deadline = time.monotonic() + 60
    try:
        for step in steps:
            verb, _, want = step.partition(":")
            if verb == "wait":
                until(pid, want, deadline)
            elif verb == "click":
                click(pid, want, deadline)
            elif verb == "open":
                open_row(pid, want, deadline)
            elif verb == "drag":
                # A move: the conversation leaves the list as it is dropped. A drop the program missed
                # (its rows moved under a pointer it was slow to follow) is made again.
                source, _, target = want.partition(">")
                for _attempt in range(3):
                    drag(pid, source, target, False, deadline)
                    if wait_gone(pid, source, min(deadline, time.monotonic() + 15)):
                        break
                else:
                    raise TimeoutError("the conversation " + source + " stayed")
            elif verb == "ctrl-drag":
                source, _, target = want.partition(">")
                drag(pid, source, target, True, deadline)
            elif verb == "whole":
                print("%s|%s" % (want, "whole" if settled(deadline, lambda: whole(pid, want, deadline)) else "cut"))
                sys.stdout.flush()
            elif verb == "keymenu":
                name, _, key = want.rpartition(":")
                print("menu|" + key_menu(pid, name, key, deadline))
                sys.stdout.flush()
            elif verb == "undoable":
                while not settled(deadline, lambda: undo_offered(pid, want)):
                    if time.monotonic() > deadline:
                        raise TimeoutError("no " + want)
                    time.sleep(0.1)
            elif verb in ("active", "inactive"):
                while settled(deadline, lambda: window_active(pid)) != (verb == "active"):
                    if time.monotonic() > deadline:
                        raise TimeoutError("the window never became " + verb)
                    time.sleep(0.1)
            elif verb == "conversations":
                def conversation_rows():
                    table = folder_list(pid, False)
                    rows = []
                    for row in range(Atspi.Table.get_n_rows(table) if table is not None else 0):
                        cell = Atspi.Table.get_accessible_at(table, row, 0)
                        selected = cell.get_state_set().contains(Atspi.StateType.SELECTED)
                        rows.append("%s%s" % (cell.get_name(), "|selected" if selected else ""))
                    return rows
                for line in settled(deadline, conversation_rows):
                    print(line)
                sys.stdout.flush()
            elif verb == "placed":
                def placed_rows():
                    table = folder_list(pid, False)
                    if table is None:
                        return None
                    box = at.extents(table)
                    lines = ["list|%d %d %d %d" % (box.x, box.y, box.width, box.height)]
                    for row in range(Atspi.Table.get_n_rows(table)):
                        cell = Atspi.Table.get_accessible_at(table, row, 0)
                        place = at.extents(cell)
                        lines.append("%s|%s|%d %d %d %d" % (cell.get_name(), "showing" if at.showing(cell) else "hidden",
                                                            place.x, place.y, place.width, place.height))
                    return lines
                for line in settled(deadline, placed_rows) or []:
                    print(line)
                sys.stdout.flush()
            elif verb == "print":
                def folder_rows():
                    table = folder_list(pid)
                    return read(table) if table is not None else []
                for r in settled(deadline, folder_rows):
                    print("%s|%s%s%s" % (r["name"], r["count"], "|bold" if r["bold"] else "",
                                         "|selected" if r["selected"] else ""))
                sys.stdout.flush()
    except TimeoutError as e:
        print(e, file=sys.stderr)
        try:
            table = folder_list(pid)
            for r in read(table) if table is not None else []:
                print("seen: %s|%s" % (r["name"], r["count"]), file=sys.stderr)
        except GLib.Error:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
