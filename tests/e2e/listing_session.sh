#!/usr/bin/env bash
# The listings with the real program in an 80x25 tmux pane: the sample
# diskettes catalogued (R, extension LST), then F on the screen (the entries
# scroll under the status line, the totals, "Press any key for MENU"), then V
# to the printer one wide and F to the printer three wide, each into the
# printer file. The printer file is then read back as bytes: the mode code,
# the page headings, CR LF line ends, 95-character entry lines in one-wide
# mode and 131-character rows in three-wide mode, the totals line, the form
# feed and the printer reset.
#
#   listing_session.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

[ -d "$samples" ] || fail "no sample diskettes at $samples"
stack="$work/diskettes"
mkdir -p "$work/data" "$stack"
cp "$samples"/*.img "$stack"/ || fail "cannot copy the sample diskettes"
count=$(ls -1 "$stack"/*.img | wc -l)
printer="$work/data/LPT1.PRN"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data' --drive 'A=$stack'; echo \$? > '$work/rc'; clear"
keys Enter

answer_startup

# --- The catalog: every sample diskette, labels kept, a label typed where there is none.
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l lst
wait_for "Read directories from drive A or B?"
keys a
read_diskettes "$count" disk
totals=$(screen | head -n 1 | awk '{print $2, $1, $3}')  # filenames, diskettes, total
read -r filenames diskettes total <<<"$totals"
keys Escape
wait_for "Enter letter for function"

# --- F on the screen.
keys f
wait_for "Use Display or Printer? D/p"
keys Enter
wait_for "Enter file extension for DKEEPFIL.***"
keys Enter
wait_for "Press any key for MENU"
totals_line="Number filenames listed $filenames  diskettes $diskettes  total $total"
wait_for "$totals_line"
screen | tail -n 1 | grep -qF "Press Esc to cancel or press any key to stop/start scroll/print" ||
  fail "no status line on row 25 under the screen listing"
screen | grep -qE '^[A-Z0-9_-]+ *\.[A-Z0-9_. -]{3} +[0-9#]+ +[0-9 ]{2}-[0-9]{2}-[0-9]{2} ' ||
  fail "no entry line on the screen"
expect_no "DIRKEEP FILE DIRECTORY"  # the screen has no page headings
keys Space
wait_for "Enter letter for function"

# --- V to the printer, one wide.
keys v
wait_for "Use Display or Printer? D/p"
keys p
wait_for "Print 3 wide or 1 wide - 3 or 1?"
keys 1
wait_for "Enter file extension for DKEEPFIL.***"
keys Enter
wait_for "Set to Top-Of-Page  -  Press any key"
keys Space
wait_for "Skip to Top-Of-Page? - n/Y"
keys Enter
wait_for "Enter letter for function"
[ -s "$printer" ] || fail "nothing was printed to $printer"
one_wide=$(stat -c %s "$printer")

# --- F to the printer, three wide.
keys f
wait_for "Use Display or Printer? D/p"
keys p
wait_for "Print 3 wide or 1 wide - 3 or 1?"
keys 3
wait_for "Enter file extension for DKEEPFIL.***"
keys Enter
wait_for "Set to Top-Of-Page  -  Press any key"
keys Space
wait_for "Skip to Top-Of-Page? - n/Y"
keys n
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"

# --- The printer file, byte by byte where it matters.
python3 - "$printer" "$one_wide" "$totals_line" "$((filenames + diskettes))" <<'PY' || fail "the printer file is not as printed"
import sys
data = open(sys.argv[1], "rb").read()
one_wide_size, totals, entries = int(sys.argv[2]), sys.argv[3].encode() + b" ", int(sys.argv[4])
first, second = data[:one_wide_size], data[one_wide_size:]
def check(ok, what):
    if not ok:
        print("printer file:", what)
        sys.exit(1)
# One wide, condensed (no elite printer), by volume label, skipped to the top of page at the end.
check(first.startswith(b"\x0f"), "the one-wide listing does not start with SI")
check(first.endswith(b"\r\n\x0c\x1b@"), "the one-wide listing does not end with CR LF, FF, Esc @")
lines = first[1:-3].split(b"\r\n")
check(b"\n" not in first.replace(b"\r\n", b""), "a line end other than CR LF")
check(lines[0].startswith(b"B:DKEEPFIL.LST " + b" " * 13 + b"DIRKEEP FILE DIRECTORY "), "heading line 1: %r" % lines[0])
check(lines[1] == b" " * 13 + b"Page 1 ", "heading line 2: %r" % lines[1])
check(lines[2] == b"", "heading line 3")
body = lines[3:-3]
check(len(body) >= entries, "%d lines for %d entries" % (len(body), entries))
check(all(len(l) == 95 for l in body if l != b"Same Volume Label on 2 or more diskettes"), "an entry line is not 95 characters")
check(body[0].startswith(b"    DISK "), "the first entry is not a volume-label record: %r" % body[0])
check(lines[-3] == b"" and lines[-2] == totals and lines[-1] == b"", "the totals: %r" % lines[-3:])
# Three wide, condensed, by file name, the form feed declined.
check(second.startswith(b"\x0f"), "the three-wide listing does not start with SI")
check(second.endswith(totals + b"\r\n\x1b@"), "the three-wide listing does not end with the totals and Esc @")
rows = second[1:-2].split(b"\r\n")
check(rows[0].startswith(b"B:DKEEPFIL.LST " + b" " * 28 + b"DIRKEEP FILE DIRECTORY "), "three-wide heading")
check(rows[1] == b" " * 28 + b"Page 1 ", "three-wide page line")
cells = rows[3:-3]
check(len(cells) == (int(sys.argv[3].split()[3]) + 2) // 3, "%d rows" % len(cells))
check(all(len(r) == 131 for r in cells), "a three-wide row is not 131 characters")
PY
echo "1 passed, 0 failed"
