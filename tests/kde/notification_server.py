"""A stand-in desktop notification server (org.freedesktop.Notifications) on the session bus:
prints "ready" once it owns the name, then each notification as one JSON line
[summary, body]."""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


def main():
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    counter = [0]

    def called(_connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "Notify":
            args = parameters.unpack()
            print(json.dumps([args[3], args[4]]), flush=True)
            counter[0] += 1
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test", "fennimar", "1", "1.2")))
        else:
            invocation.return_value(None)

    def acquired(connection, _name):
        print("ready", flush=True)

    def bus_acquired(connection, _name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], called, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     bus_acquired, acquired, lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
