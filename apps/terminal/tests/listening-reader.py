#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does: it reads the name and role of the object
behind every event it is told of, and prints "ready" once it listens and "tabs N" whenever a tab list
of the program with the given process id changes, N being the tabs it then holds. It runs until it is
ended.
    listening-reader.py PID"""
import pathlib
import sys

# The shared module is read from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "support"))
from atspi_reader import Atspi, GLib  # noqa: E402

EVENTS = ("object:children-changed", "object:state-changed", "object:property-change:accessible-name",
          "focus:", "window:")


def main():
    pid = int(sys.argv[1])

    def on_event(event):
        try:
            source = event.source
            source.get_name()
            source.get_role()
            if event.type.startswith("object:children-changed") and source.get_role() == Atspi.Role.PAGE_TAB_LIST \
                    and source.get_process_id() == pid:
                tabs = sum(1 for i in range(source.get_child_count())
                           if source.get_child_at_index(i) is not None
                           and source.get_child_at_index(i).get_role() == Atspi.Role.PAGE_TAB)
                print("tabs %d" % tabs, flush=True)
        except GLib.Error:
            pass  # the object went away meanwhile, as a closed tab's does

    listener = Atspi.EventListener.new(on_event)
    for name in EVENTS:
        listener.register(name)
    print("ready", flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    main()
