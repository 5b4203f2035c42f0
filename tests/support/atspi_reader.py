"""What the window tests' readers share: finding a program on the accessibility bus, walking its tree
with a bound on the depth, matching objects by role and name as a screen reader names them, and waiting
with a deadline for what they look for, read again while the tree changes under them.

A reader script puts this folder on its path and imports it, leaving no compiled copy in the tree:
    sys.dont_write_bytecode = True
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[N] / "tests" / "support"))
"""
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402,F401  (readers take both from here)

MAX_DEPTH = 40


class Timeout(Exception):
    """What a reader looked for did not come before its deadline."""


def deadline(seconds):
    return time.monotonic() + seconds


def applications(pid=None):
    """The applications on the bus, or only those of the process `pid`."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (pid is None or app.get_process_id() == pid):
            yield app


def application(pid):
    """The process's application on the bus, or None while it is not there."""
    return next(applications(pid), None)


def walk(acc, max_depth=MAX_DEPTH, prune=None, tolerant=False, depth=0):
    """`acc` and everything below it, parents first, `max_depth` levels down at most. The children of an
    object for which `prune` is true are not visited. With `tolerant`, a child that goes away while it
    is read is left out instead of ending the walk."""
    if acc is None or depth > max_depth:
        return
    yield acc
    if prune is not None and prune(acc):
        return
    for i in range(acc.get_child_count()):
        try:
            yield from walk(acc.get_child_at_index(i), max_depth, prune, tolerant, depth + 1)
        except GLib.Error:
            if not tolerant:
                raise


def visit(root, visitor, max_depth=MAX_DEPTH, tolerant=False):
    """Calls `visitor` on `root` and what lies below it, parents first; the children of an object are
    visited only when the visitor returns true for it (they are its own to read, or of no interest)."""
    for _ in walk(root, max_depth, lambda acc: not visitor(acc), tolerant):
        pass


def is_role(acc, role):
    """Whether the object has `role`: an Atspi.Role, a role name ("push button"), or a tuple of those."""
    if isinstance(role, tuple):
        return any(is_role(acc, r) for r in role)
    if isinstance(role, str):
        return acc.get_role_name() == role
    return acc.get_role() == role


def name_of(acc):
    """The object's name, or else the name of the label that labels it, as a screen reader reads it."""
    name = acc.get_name()
    if name:
        return name
    for relation in acc.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY and relation.get_n_targets() > 0:
            return relation.get_target(0).get_name() or ""
    return ""


def matches(acc, role=None, name=None):
    """Whether the object has the role (see is_role) and is named `name` (see name_of), each when given."""
    return (role is None or is_role(acc, role)) and (name is None or name_of(acc) == name)


def find(root, role=None, name=None, where=None, max_depth=MAX_DEPTH):
    """The first object below `root` (itself included) that matches the role and the name and for which
    `where` is true, each when given; None when there is none."""
    for acc in walk(root, max_depth):
        if matches(acc, role, name) and (where is None or where(acc)):
            return acc
    return None


def has_state(acc, *states):
    state_set = acc.get_state_set()
    return all(state_set.contains(s) for s in states)


def showing(acc):
    return has_state(acc, Atspi.StateType.SHOWING)


def text_of(acc):
    """The whole text of an object with a text interface; empty for one without."""
    iface = acc.get_text_iface()
    if iface is None:
        return ""
    return iface.get_text(0, iface.get_character_count())


def shown_text(acc):
    """The text an object shows, looked for in its parts when it has none itself (a cell of an icon and
    a name); empty for one that shows none."""
    if acc is None:
        return ""
    text = text_of(acc)
    if text:
        return text
    for i in range(acc.get_child_count()):
        found = shown_text(acc.get_child_at_index(i))
        if found:
            return found
    return ""


def extents(acc):
    return acc.get_extents(Atspi.CoordType.SCREEN)


def centre(acc):
    """The middle of the object on the screen, as (x, y)."""
    box = extents(acc)
    return box.x + box.width // 2, box.y + box.height // 2


def settled(until, reading, pause=0.1):
    """What `reading` returns once no object it reads goes away under it (a row redrawn, a child
    replaced, a window closed): a read that meets one is made again, until the deadline."""
    while True:
        try:
            return reading()
        except GLib.Error:
            if time.monotonic() > until:
                raise Timeout("the accessible tree kept changing")
            time.sleep(pause)


def wait_for(until, probe, what, pause=0.1):
    """The first result of `probe` that is not None, read again while the tree changes; Timeout naming
    `what` at the deadline."""
    while True:
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found is not None:
            return found
        if time.monotonic() > until:
            raise Timeout("timed out waiting for " + what)
        time.sleep(pause)
