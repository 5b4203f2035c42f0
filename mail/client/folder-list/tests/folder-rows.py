#!/usr/bin/python3
"""Drives and reads the folder list of the program with the given process id as a user with a screen
reader would, step by step:

    folder-rows.py PID STEP...

wait:NAME waits until a row named NAME shows (wait:NAME=COUNT until it shows that count, wait:NAME=COUNT!
until it is also bold, wait:NAME=COUNT! with COUNT empty for no count); click:NAME clicks that row with the
pointer; drag:START>NAME drags the conversation whose row's name starts with START onto the row
NAME (ctrl-drag: with Control held); active and inactive wait until the main window has the focus or has lost it; conversations prints the name of each row of the conversation list, with "|selected" for a
selected one; print prints one line a row: its name, "|" and its count (empty for none), then "|bold" when its
name is drawn bold and "|selected" when it is selected."""
import subprocess
import sys
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def find(acc, depth=0, folders=True):
    if acc is None or depth > 20:
        return None
    roles = (Atspi.Role.TREE_TABLE,) if folders else (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE)
    if acc.get_role() in roles and (acc.get_name() == "Folders") == folders:
        return acc
    for i in range(acc.get_child_count()):
        found = find(acc.get_child_at_index(i), depth + 1, folders)
        if found is not None:
            return found
    return None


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
        rows.append({
            "name": name_cell.get_name(),
            "count": count_cell.get_name() if count_cell is not None else "",
            "bold": is_bold(name_cell),
            "cell": name_cell,
            "selected": state.contains(Atspi.StateType.SELECTED),
        })
    return rows


def folder_list(pid, folders=True):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return find(app, 0, folders)
    return None


def matches(row, want):
    name, _, rest = want.partition("=")
    if row["name"] != name:
        return False
    if not _:
        return True
    bold = rest.endswith("!")
    count = rest[:-1] if bold else rest
    return row["count"] == count and (not bold or row["bold"])


def settled(deadline, reading):
    """What reading returns once no object it reads goes away under it (a row redrawn, a child
    replaced): a read that meets one is made again."""
    while True:
        try:
            return reading()
        except GLib.Error:
            if time.monotonic() > deadline:
                raise TimeoutError("the accessible tree kept changing")
            time.sleep(0.1)


def until(pid, want, deadline):
    while time.monotonic() < deadline:
        table = settled(deadline, lambda: folder_list(pid))
        if table is not None:
            rows = settled(deadline, lambda: read(table))
            if any(matches(r, want) for r in rows):
                return rows
        time.sleep(0.2)
    raise TimeoutError("no row " + want)


def row_extents(pid, want, deadline):
    row = [r for r in until(pid, want, deadline) if matches(r, want)][0]
    return row["cell"].get_extents(Atspi.CoordType.SCREEN)


def window_active(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            for j in range(app.get_child_count()):
                frame = app.get_child_at_index(j)
                if frame is not None and frame.get_name() == "Mail":
                    return frame.get_state_set().contains(Atspi.StateType.ACTIVE)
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
                box = settled(deadline, lambda: row_extents(pid, want, deadline))
                # Near the start of the name: a narrow pane clips the end of the cell.
                # Then off the rows: a pointer resting on a row shows its tooltip over the row below,
                # where the next click would land.
                subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + min(box.width // 2, 8)),
                                str(box.y + box.height // 2), "click", "1", "mousemove", "0", "0"], check=True)
            elif verb in ("drag", "ctrl-drag"):
                # A conversation, named by the start of its row's name, onto a folder row.
                source, _, target = want.partition(">")
                table = None
                def conversation_cells():
                    table = folder_list(pid, False)
                    cells = [Atspi.Table.get_accessible_at(table, r, 0)
                             for r in range(Atspi.Table.get_n_rows(table) if table is not None else 0)]
                    return [c for c in cells if c is not None and c.get_name().startswith(source)]
                while True:
                    cells = settled(deadline, conversation_cells)
                    if cells:
                        break
                    if time.monotonic() > deadline:
                        raise TimeoutError("no conversation " + source)
                    time.sleep(0.2)
                start = settled(deadline, lambda: cells[0].get_extents(Atspi.CoordType.SCREEN))
                end = settled(deadline, lambda: row_extents(pid, target, deadline))
                sx, sy = start.x + 40, start.y + start.height // 2
                ex, ey = end.x + min(end.width // 2, 8), end.y + end.height // 2
                keys = ["keydown", "ctrl"] if verb == "ctrl-drag" else []
                command = ["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"]
                # Past the drag threshold, then over to the row in steps, as a hand moves.
                for i in range(1, 11):
                    command += ["mousemove", "--sync", str(sx + (ex - sx) * i // 10), str(sy + (ey - sy) * i // 10),
                                "sleep", "0.05"]
                command += keys + ["mousemove", "--sync", str(ex), str(ey + 1), "sleep", "0.2", "mouseup", "1"]
                if keys:
                    command += ["keyup", "ctrl"]
                subprocess.run(command, check=True)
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
