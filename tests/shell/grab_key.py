"""Another client that holds a global key: grabs a key combination on the root window with
XGrabKey (through libX11) and keeps it until it is killed. Prints "grabbed" once it holds it.

    grab_key.py <keysym name> <modifier mask>
"""
import ctypes
import ctypes.util
import sys
import time


def main():
    keysym_name, mask = sys.argv[1], int(sys.argv[2])
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = x.XDefaultRootWindow(display)
    keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(keysym_name.encode()))
    for extra in (0, 2, 16, 18):  # none, Caps Lock, Num Lock, both
        x.XGrabKey(display, keycode, mask | extra, root, 0, 1, 1)
    x.XSync(display, 0)
    print("grabbed", flush=True)
    while True:
        time.sleep(60)


if __name__ == "__main__":
    main()
