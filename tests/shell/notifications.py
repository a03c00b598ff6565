"""A stand-in desktop notification server (org.freedesktop.Notifications) on the session bus
of the test's desktop. Prints each notification as one JSON line {"summary", "body", "actions"}
and "ready" once it owns the name. With --click it then clicks each one (the default action),
as a person clicking the notification would.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>"""


def main():
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    counter = [0]

    def call(connection, sender, path, interface, method, params, invocation):
        if method == "Notify":
            app, _replaces, _icon, summary, body, actions, _hints, _timeout = params.unpack()
            counter[0] += 1
            print(json.dumps({"app": app, "summary": summary, "body": body, "actions": actions}), flush=True)
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
            if "--click" in sys.argv and "default" in actions:
                number = counter[0]
                GLib.timeout_add(300, lambda: connection.emit_signal(
                    sender, path, interface, "ActionInvoked", GLib.Variant("(us)", (number, "default"))) and False)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "fennimar-tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    def acquired(connection, name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE, acquired,
                     lambda *_: print("ready", flush=True), lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
