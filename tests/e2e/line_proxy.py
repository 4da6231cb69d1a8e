#!/usr/bin/env python3
"""A serial line between KAVRI and a board that can be cut and restored, for trying the
debugger on a failing line by hand.

Usage: line_proxy.py DEVICE [DEVICE ...]

For each DEVICE (a board's serial device or pseudo-terminal, e.g. those `kavri board` prints)
it opens a new pseudo-terminal and prints its path: give that path to KAVRI (--comN). Bytes pass
both ways until the proxy gets SIGUSR1: from then on every byte either way is lost while both
ends stay open (the line is cut, DSR still up). SIGUSR2 restores the line. SIGTERM ends it.
"""
import os
import select
import signal
import sys
import termios
import tty

cut = False


def set_cut(on):
    global cut
    cut = on
    print("line %s" % ("cut" if on else "restored"), file=sys.stderr, flush=True)


def raw(fd):
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    signal.signal(signal.SIGUSR1, lambda *_: set_cut(True))
    signal.signal(signal.SIGUSR2, lambda *_: set_cut(False))
    pairs = {}
    for device in sys.argv[1:]:
        board = os.open(device, os.O_RDWR | os.O_NOCTTY)
        raw(board)
        host, peer = os.openpty()
        raw(host)
        raw(peer)
        print(os.ttyname(peer), flush=True)
        pairs[board] = host
        pairs[host] = board
        # The peer stays open here too, so the host side reads as present while KAVRI reopens it.
    while True:
        try:
            ready, _, _ = select.select(list(pairs), [], [])
        except InterruptedError:
            continue
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            if data and not cut:
                os.write(pairs[fd], data)


if __name__ == "__main__":
    sys.exit(main())
