#!/usr/bin/python3
"""A window titled "Drag source" that fills itself with one button from which the given URIs are
dragged as a uri-list, offering copy, link and ask, as a file manager does.
    drag-source.py URI..."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    uris = sys.argv[1:]
    window = Gtk.Window(title="Drag source")
    window.set_default_size(200, 200)
    window.move(900, 50)
    button = Gtk.Button(label="Files")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                           Gdk.DragAction.COPY | Gdk.DragAction.LINK | Gdk.DragAction.ASK)
    button.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris(uris))
    button.connect("drag-end", lambda *a: print("drag-end", flush=True))
    window.add(button)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
