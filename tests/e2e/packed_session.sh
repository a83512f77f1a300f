#!/usr/bin/env bash
# Two sample diskettes packed in a .zip as drive A, read by R in the real
# program in an 80x25 tmux pane: the terminal title names the archive and the
# member and says the diskette is read only; the first keeps its label, the
# second is given one and asked to have it written, which ends with error 70
# (a write-protected diskette) and leaves the archive and the catalog as they
# were; the main menu comes back.
#
#   packed_session.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

[ -f "$samples/01-system.img" ] && [ -f "$samples/02-letters.img" ] || fail "no sample diskettes at $samples"
mkdir -p "$work/data"
python3 - "$samples" "$work/games.zip" <<'PY' || fail "cannot pack the sample diskettes"
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1] + "/01-system.img", "01-system.img")
    z.write(sys.argv[1] + "/02-letters.img", "DISKS/02-letters.img")
PY
cp "$work/games.zip" "$work/before.zip"
title() { tmx display-message -p -t e2e '#{pane_title}'; }
title_is() { [ "$(title)" = "$1" ]; }
wait_title() { wait_until "the title never read '$1'" title_is "$1"; }

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data' --drive 'A=$work/games.zip'; echo \$? > '$work/rc'; clear"
keys Enter
answer_startup
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l pak
wait_for "Read directories from drive A or B?"
keys a

wait_for "else put a diskette in Drive A and press Enter key"
keys Enter
wait_for "Volume Label is SYSTEM"
wait_title "DIRKEEP - drive A: games.zip:01-system.img (read only)"
wait_for "Do you want to change this label? y/N (B bypass)"
keys n
# The next diskette's prompt shows the counts once the first diskette is in the
# catalog (the prompt's own text may still stand on the screen from before).
wait_for " 1  13  14 SYSTEM"
wait_for "else put a diskette in Drive A and press Enter key"
cp "$work/data/B/DKEEPFIL.PAK" "$work/catalog-before" 2>/dev/null || true
keys Enter
wait_for "No Volume Label on diskette"
wait_title "DIRKEEP - drive A: games.zip:DISKS/02-letters.img (read only)"
wait_for "Enter Volume Label for diskette"
keys -l letters
keys Enter
wait_for "Do you want to write this label to diskette? y/N"
keys y
wait_for "ERROR  70  AT LINE  2100"
wait_for "Press any key to continue"
keys Space
wait_for "Enter letter for function"
cmp -s "$work/games.zip" "$work/before.zip" || fail "the archive was changed"
if [ -f "$work/catalog-before" ]; then
  cmp -s "$work/data/B/DKEEPFIL.PAK" "$work/catalog-before" || fail "the catalog changed with the refused label"
fi
keys x
wait_shown "END PROGRAM"
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"
echo "1 passed, 0 failed"
