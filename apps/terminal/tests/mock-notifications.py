#!/usr/bin/python3
# A notification daemon for the tests, on the private session bus: it answers the desktop
# notification interfaces and announces every notification it receives with a signal.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MOCK_IFACE = "org.halcyra.test.MockNotifications"


class Daemon(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1

    @dbus.service.signal(MOCK_IFACE, signature="sss")
    def Received(self, app_name, summary, body):
        pass

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.Received(app_name, summary, body)
        self.next_id += 1
        return self.next_id

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "icon-static"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u", out_signature="")
    def CloseNotification(self, id):
        pass

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("mock", "halcyra", "1.0", "1.2")


class GtkNotifications(dbus.service.Object):
    def __init__(self, bus, daemon):
        super().__init__(bus, "/org/gtk/Notifications")
        self.daemon = daemon

    @dbus.service.method("org.gtk.Notifications", in_signature="ssa{sv}", out_signature="")
    def AddNotification(self, app_id, id, notification):
        self.daemon.Received(app_id, notification.get("title", ""), notification.get("body", ""))

    @dbus.service.method("org.gtk.Notifications", in_signature="ss", out_signature="")
    def RemoveNotification(self, app_id, id):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    daemon = Daemon(bus)
    GtkNotifications(bus, daemon)
    names = [dbus.service.BusName("org.freedesktop.Notifications", bus),
             dbus.service.BusName("org.gtk.Notifications", bus)]
    # The test waits for this name: once it is there, both services answer.
    names.append(dbus.service.BusName("org.halcyra.test.MockNotifications", bus))
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
