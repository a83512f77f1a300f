#!/usr/bin/env python3
"""Runs a program in an 80x25 pseudo-terminal and answers its screens.

    pty_session.py SCRIPT -- PROGRAM [ARG...]
    pty_session.py --cat FILE

SCRIPT holds one step a line: `expect TEXT` waits until the program has sent
TEXT (as bytes, anywhere in its output since the last step); `send KEYS`
types KEYS (\\r for Enter, \\x1b for Escape); `repeat N` runs the steps after
it up to the next `end` N times. The program's output is read as a terminal
would read it and thrown away. Exits with the program's exit status, or 1
when it ends before an expected text came. PTY_SESSION_LOG=FILE keeps the
output read while waiting, for finding out what a step waits for.

--cat FILE: the floor: the bytes of FILE written by a program (cat) to the
same kind of terminal, and read the same way.
"""
import codecs
import fcntl
import os
import select
import struct
import sys
import termios


def spawn(argv):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.login_tty(slave)
        os.environ["TERM"] = "xterm"
        os.execvp(argv[0], argv)
    os.close(slave)
    return pid, master


def read_some(master):
    try:
        return os.read(master, 65536)
    except OSError:
        return b""


def steps_of(path):
    lines = [l.rstrip("\n") for l in open(path) if l.strip() and not l.startswith("#")]
    out, stack = [], [[]]
    for line in lines:
        word, _, rest = line.partition(" ")
        if word == "repeat":
            stack.append([int(rest)])
        elif word == "end":
            block = stack.pop()
            stack[-1].extend(block[1:] * block[0])
        else:
            stack[-1].append((word, codecs.decode(rest, "unicode_escape").encode("latin-1")))
    return stack[0]


def main():
    if sys.argv[1] == "--cat":
        pid, master = spawn(["cat", sys.argv[2]])
        while read_some(master):
            pass
        _, status = os.waitpid(pid, 0)
        sys.exit(os.waitstatus_to_exitcode(status))
    steps = steps_of(sys.argv[1])
    pid, master = spawn(sys.argv[3:])
    seen = b""
    log = open(os.environ["PTY_SESSION_LOG"], "ab") if os.environ.get("PTY_SESSION_LOG") else None
    for word, arg in steps:
        if word == "send":
            os.write(master, arg)
            continue
        while arg not in seen:
            data = read_some(master)
            if log:
                log.write(data)
                log.flush()
            if not data:
                sys.exit(1)
            seen = (seen + data)[-4096:]
        seen = seen[seen.index(arg) + len(arg):]
    while read_some(master):
        pass
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
