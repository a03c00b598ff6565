"""Run in a terminal: puts the terminal in raw mode and appends every byte it receives to the
file named as the first argument (and writes FILE.ready once it listens), so a test can tell a
paste (the text) from a Ctrl+V (the byte 0x16)."""
import os
import sys
import termios
import tty


def main():
    out = sys.argv[1]
    tty.setraw(sys.stdin.fileno(), termios.TCSANOW)
    with open(out, "ab", buffering=0) as f:
        with open(out + ".ready", "w") as ready:
            ready.write("ready\n")
        while True:
            data = os.read(sys.stdin.fileno(), 4096)
            if not data:
                return 0
            f.write(data)


if __name__ == "__main__":
    sys.exit(main())
