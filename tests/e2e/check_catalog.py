#!/usr/bin/env python3
"""Checks a catalog file's invariants with nothing but the file:

- whole 87-byte records;
- the header's three count fields are decimal numbers and labels + file names = total;
- records 2 .. total + 1 are entries (whole, ending in a carriage return, none an end record);
- the record at total + 2 is the end record, or the leftovers of an append that did not
  finish (entries up to an end record);
- each diskette is a run of file records followed by its own volume-label record: the run
  carries the label record's label, and its length is the file count the label record holds;
- the header's label and file-name counts equal the records of each kind.

  check_catalog.py CATALOG [--labels N] [--filenames N]   exit 0 when all hold, 1 otherwise
"""
import sys

MARKER = b"    DISK   "


def fail(message):
    print("catalog check FAILED: " + message)
    sys.exit(1)


def number(field):
    text = field.decode("latin-1")
    if not text.strip().isdigit() or text.lstrip(" ") != text.strip():
        fail("header count field %r is not a number" % text)
    return int(text)


def main():
    args = sys.argv[1:]
    path = args[0]
    want = dict(zip(args[1::2], args[2::2]))
    data = open(path, "rb").read()
    if len(data) == 0:
        return 0  # an empty catalog
    if len(data) % 87:
        fail("%d bytes is not whole records" % len(data))
    records = [data[i:i + 87] for i in range(0, len(data), 87)]
    header = records[0]
    files, total, labels = number(header[12:18]), number(header[18:24]), number(header[24:29])
    if labels + files != total:
        fail("counts %d + %d != %d" % (labels, files, total))
    if len(records) == 1 and total == 0:
        return 0
    if len(records) < total + 2:
        fail("the header counts %d entries, the file holds %d records" % (total, len(records)))
    entries = records[1:total + 1]
    for n, r in enumerate(entries, start=2):
        if r[0:1] == b"\\" or r[86:87] != b"\r":
            fail("record %d is no whole entry" % n)
    n = total + 2
    while records[n - 1][0:1] != b"\\":
        if records[n - 1][86:87] != b"\r" or n == len(records):
            fail("no end record after the counted entries")
        n += 1
    run = []
    seen_labels = seen_files = 0
    for n, r in enumerate(entries, start=2):
        if r[1:12] == MARKER:
            seen_labels += 1
            label = r[29:40]
            count = int(r[18:24].decode("latin-1").strip() or "0")
            if any(f[29:40] != label for f in run):
                fail("a file record before label record %d carries another label" % n)
            if count != len(run):
                fail("label record %d counts %d files, %d precede it" % (n, count, len(run)))
            run = []
        else:
            seen_files += 1
            run.append(r)
    if run:
        fail("%d file records after the last volume-label record" % len(run))
    if (seen_labels, seen_files) != (labels, files):
        fail("the header counts %d labels and %d files, the entries are %d and %d"
             % (labels, files, seen_labels, seen_files))
    if "--labels" in want and int(want["--labels"]) != labels:
        fail("%d labels, want %s" % (labels, want["--labels"]))
    if "--filenames" in want and int(want["--filenames"]) != files:
        fail("%d file names, want %s" % (files, want["--filenames"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
