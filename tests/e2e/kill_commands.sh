#!/usr/bin/env bash
# Kills dirkeep with SIGKILL at random syncs while it writes a large catalog:
# during read directories (R) from a stack of full 1.44M diskettes onto a
# catalog of thousands of entries, during erase (E), concatenation (A) and
# conversion (T) of it, and during the batch scan and scan --update of it. After each kill the catalog must hold, read by the
# program's own reader (catalog_check) and by check_catalog.py: whole records,
# the header counting exactly its entries, each file under its own diskette's
# label record; and its entries must be the old ones or all the new ones (R:
# the old entries and whole diskettes after them; E, A, T: byte for byte the
# catalog before or the one a run to the end writes); and the deep index
# beside it (catalog_check --trees) must show each diskette its own tree, one
# for every diskette but those T converted. The program then opens
# the catalog and shows those counts. Last, SIGTERM during E and SIGHUP during
# T, sent while the program is held at the first sync of its work (the fsync
# gate, loaded in front of the C library): the program ends with 128 + n at
# its next safe point, the terminal comes back usable (stty -a shows icanon
# and echo), the catalog holds. Then SIGKILL during the batch scan --hash and
# scan --update --hash of the same stack: the old catalog and whole diskettes.
#
#   kill_commands.sh PATH/TO/dirkeep PATH/TO/mkdiskette PATH/TO/catalog_check PATH/TO/fsync_gate.so [RUNS] [SEED]
# RUNS kills per command (default 3), SEED for the syncs (default 1). A run to
# the end counts the command's fsyncs (the fsync gate's FSYNC_GATE_COUNT);
# each kill then holds the program at one of them drawn at random, before it
# is made (its writes done, not yet durable), and kills it there: a wait for
# a state, never for time. (Every cut between two syncs is tried in process
# by the crash sweeps.) A command that syncs fewer times in a later run ends
# before the sync drawn, and is checked as a run to its end. The last line
# counts the runs; each run's line says what the kill left.
set -u
program=$1
mkdiskette=$2
checker=$3
gate=$4
runs=${5:-3}
seed=${6:-1}
RANDOM=$seed
here=$(dirname "$0")
source "$here/lib.sh"

files=223  # a full 1.44M root directory but one slot, for the label
made() {   # folder, first diskette number, how many
  local folder=$1 first=$2 count=$3 d n
  mkdir -p "$folder"
  for ((d = first; d < first + count; d++)); do
    {
      echo "format 1.44M"
      echo "label DISK$(printf %02d "$d")"
      for ((n = 1; n <= files; n++)); do printf 'file D%02dF%03d.TXT %d 1985-03-07 12:00\n' "$d" "$n" "$n"; done
    } >"$work/manifest.txt"
    "$mkdiskette" "$work/manifest.txt" "$folder/disk$(printf %02d "$d").img" >/dev/null ||
      fail "cannot build diskette $d"
  done
}

# The catalogs every run starts from: TST of 12 diskettes (2,688 entries), the
# records of DISK03 marked for erasure; DEF of 2 diskettes; OUT, an old
# concatenation output; BIG.DTA, 2,000 lines of 8 diskettes.
made "$work/base-stack" 1 12
made "$work/stack" 13 6
mkdir -p "$work/base/B"
"$program" --data "$work/base" scan B:TST "$work/base-stack" >/dev/null || fail "dirkeep scan failed"
python3 - "$work/base/B/DKEEPFIL.TST" <<'EOF' || fail "cannot mark DISK03"
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
for at in range(87, len(data), 87):
    if data[at + 29:at + 40] == b"DISK03     ":
        data[at] = ord("D")
open(path, "wb").write(bytes(data))
EOF
made "$work/def-stack" 31 2
"$program" --data "$work/base" scan B:DEF "$work/def-stack" >/dev/null || fail "dirkeep scan failed"
"$program" --data "$work/base" scan B:OUT "$work/def-stack/disk31.img" >/dev/null || fail "dirkeep scan failed"
python3 - "$work/base/B/BIG.DTA" <<'EOF' || fail "cannot write BIG.DTA"
import sys
with open(sys.argv[1], "wb") as out:
    for n in range(2000):
        line = "F%07d TXT" % n + ("DISK%02d" % (n // 250)).ljust(8) + "ORIGIN  " + "CA" + \
               ("file %d" % n).ljust(28) + "PARTOF  " + "03/07/85" + str(n).rjust(6)
        out.write(line.encode() + b"\r\n")
EOF
base_counts=$("$checker" "$work/base/B" TST) || fail "the base catalog does not hold: $base_counts"
for c in TST DEF OUT; do
  trees=$("$checker" "$work/base/B" "$c" --trees) || fail "DKEEPFIL.$c and its deep index do not agree: $trees"
done
read -r base_labels base_files base_total <<<"$base_counts"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off

# Arms the fsync gate: from here on the program's fsyncs are counted.
arm_gate() { mkfifo "$work/reached" "$work/go" || fail "cannot make the gate's fifos"; }
# Kills $pid once the gate holds it at the sync drawn (in the background: $killer).
kill_at_gate() {
  (head -c 1 "$work/reached" >/dev/null && kill -KILL "$pid" 2>/dev/null) &
  killer=$!
}
# After the program ended: a killer still waiting (the sync drawn never came)
# is let go, a byte written to the fifo without waiting for its reader.
end_killer() {
  if kill -0 "$killer" 2>/dev/null; then { printf x >&3; } 3<>"$work/reached"; fi
  wait "$killer" 2>/dev/null
}
# The sync to hold at, from 1 to the count of a run to its end.
draw_sync() { echo $((1 + (RANDOM * 32768 + RANDOM) % $1)); }
# Far past any sync: counting only.
never=1000000000

# Starts the program on a fresh copy of the catalogs and answers the start-up
# questions (Ctrl+K at the banner offers T). Sets $pid. The fsync gate holds
# the program at its first fsync once the fifo "reached" exists.
start() {
  rm -rf "$work/data" "$work/rc" "$work/pid" "$work/reached" "$work/go" "$work/count"
  cp -r "$work/base" "$work/data"
  # The program killed before may have left its screen, prompts and all: clear it
  # first, so that the prompt waited for is the new program's.
  keys -l "clear"
  keys Enter
  wait_gone "Press any key to continue"
  local env="LD_PRELOAD='$gate' FSYNC_GATE_REACHED='$work/reached' FSYNC_GATE_GO='$work/go'"
  env+=" FSYNC_GATE_NTH=${nth:-1} FSYNC_GATE_COUNT='$work/count'"
  env+=" ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0\""
  keys -l "sh -c 'echo \$\$ > \"$work/pid\"; exec env $env \"$program\" --data \"$work/data\" --drive \"A=$work/stack\"'; echo \$? > '$work/rc'; stty sane"
  keys Enter
  wait_for "Press any key to continue"
  pid=$(cat "$work/pid")
  keys C-k
  wait_for "Create/use DKEEPFIL.*** file(s) on drive B"
  keys Enter
  wait_for "Stop after display of sort time? y/N"
  keys Enter
  wait_for "12 CPI Elite spacing? y/N"
  keys Enter
  wait_for "Enter letter for function"
}

# Up to where the command starts writing.
# With `armed`, the fsync gate is armed just before the key that starts the work.
begin() {
  arm() { if [ "${2:-}" = armed ]; then arm_gate; fi; }
  case $1 in
    R)
      keys r
      wait_for "Enter file extension for DKEEPFIL.***"
      keys -l tst
      wait_for "Read directories from drive A or B?"
      keys a
      wait_for "else put a diskette in Drive A and press Enter key"
      keys Enter
      wait_for "Do you want to change this label? y/N (B bypass)"
      keys b  # no label questions after this one
      ;;
    E)
      keys e
      wait_for "Enter file extension for DKEEPFIL.***"
      keys -l tst
      wait_for "1 Enter Volume Label"
      keys -l disk03
      keys Enter
      wait_for "2 Enter Volume Label"
      arm "$@"
      keys Escape
      ;;
    A)
      keys a
      wait_for "Enter file extension for first  input DKEEPFIL.***"
      keys -l tst
      wait_for "Enter file extension for second input DKEEPFIL.***"
      keys -l def
      wait_for "Enter file extension for output DKEEPFIL.***"
      keys -l out
      ;;
    T)
      keys t
      wait_for "Enter DR:FILENAME for DTA file"
      keys -l b:big
      keys Enter
      wait_for "Enter file extension for DKEEPFIL.***"
      arm "$@"
      keys -l tst
      ;;
  esac
}

# R goes on feeding diskettes until the program is gone: Enter at each new
# diskette prompt, told from the one before by its first row (the counts).
# An Enter sent while the old prompt's text still shows above the next
# diskette's lines is typed ahead and dropped by the next prompt, which then
# gets its own.
fed_row=""
fed_until_gone() {
  [ -s "$work/rc" ] && return 0
  local now row
  now=$(screen)
  row=$(head -n 1 <<<"$now")
  # The whole stack read (the reference run): the counts of the six diskettes more.
  [ -n "${stack_read:-}" ] && grep -qE "^ $((base_labels + 6))  " <<<"$row" && return 0
  if [ "$row" != "$fed_row" ] && grep -qF "else put a diskette in Drive A and press Enter key" <<<"$now"; then
    keys Enter
    fed_row=$row
  fi
  return 1
}
feed() {
  fed_row=""
  wait_until "R: the program neither ended nor asked for a diskette${stack_read:+ (or read the stack)}" fed_until_gone
}

wait_rc() { wait_until "$1: the program did not end" written "$work/rc"; }

target_of() { case $1 in A) echo OUT ;; *) echo TST ;; esac; }

# A run of the command to its end: what it writes, and how many fsyncs it makes.
declare -A reference syncs
count_syncs() {  # command: what the gate counted once the program ended
  syncs[$1]=$(cat "$work/count" 2>/dev/null)
  [ "${syncs[$1]:-0}" -gt 0 ] || fail "the run of $1 to its end: no fsync counted"
}
for cmd in E A T; do
  nth=$never start
  arm_gate
  begin "$cmd"
  wait_for "Press any key for MENU"
  reference[$cmd]="$work/ref-$cmd"
  cp "$work/data/B/DKEEPFIL.$(target_of "$cmd")" "${reference[$cmd]}"
  keys Space
  wait_for "Enter letter for function"
  keys x
  wait_rc "the run of $cmd to its end"
  count_syncs "$cmd"
done
# R's six diskettes, each fed as its prompt comes.
nth=$never start
arm_gate
begin R
stack_read=1 feed
keys Escape
wait_for "Enter letter for function"
keys x
wait_rc "the run of R to its end"
count_syncs R

# The catalog after a kill: it holds, and it is the old one or all the new one.
check_after() {  # command, what
  local cmd=$1 what=$2 target counts labels filenames total k
  target=$(target_of "$cmd")
  counts=$("$checker" "$work/data/B" "$target") || fail "$what: the program's reader refuses it: $counts"
  python3 "$here/check_catalog.py" "$work/data/B/DKEEPFIL.$target" || fail "$what: check_catalog.py"
  read -r labels filenames total <<<"$counts"
  case $cmd in
    R | scan | scan-hash)
      k=$((labels - base_labels))
      [ "$k" -ge 0 ] && [ "$filenames" = $((base_files + k * files)) ] ||
        fail "$what: '$counts' is not the old catalog and whole diskettes"
      cmp -s -i 87 -n $((base_total * 87)) "$work/base/B/DKEEPFIL.TST" "$work/data/B/DKEEPFIL.TST" ||
        fail "$what: an old entry changed"
      left="$k diskettes added"
      ;;
    *)
      if cmp -s "$work/data/B/DKEEPFIL.$target" "$work/base/B/DKEEPFIL.$target"; then
        left="the old catalog"
      elif cmp -s "$work/data/B/DKEEPFIL.$target" "${reference[$cmd]}"; then
        left="the new catalog"
      else
        fail "$what: DKEEPFIL.$target is neither the old nor the new catalog"
      fi
      ;;
  esac
  # The files the command only reads.
  local only=(DKEEPFIL.DEF BIG.DTA)
  [ "$cmd" = A ] && only+=(DKEEPFIL.TST)
  for f in "${only[@]}"; do
    cmp -s "$work/data/B/$f" "$work/base/B/$f" || fail "$what: $f, only read, changed"
  done
  # The deep index with it: each tree shown is its diskette's, and every
  # diskette has one (all were read with their trees), but those a
  # conversion made, which have their root entries only.
  local trees
  trees=$("$checker" "$work/data/B" "$target" --trees) || fail "$what: the deep index: $trees"
  read -r labels filenames total trees <<<"$trees"
  if [ "$cmd" = T ] && [ "$left" = "the new catalog" ]; then
    [ "$trees" = 0 ] || fail "$what: $trees old trees pair with converted diskettes"
  else
    [ "$trees" = "$labels" ] || fail "$what: $trees of $labels diskettes have their trees"
  fi
  left+=", $trees trees"
}

# The program itself opens the catalog and shows the counts its reader found.
reopen() {  # command
  local target counts
  target=$(target_of "$1")
  counts=$("$checker" "$work/data/B" "$target")
  rm -f "$work/rc"
  # The killed program's last screen may still show the banner's prompt: clear
  # it first, so that the prompt waited for is the new program's.
  keys -l "clear"
  keys Enter
  wait_gone "Press any key to continue"
  keys -l "'$program' --data '$work/data' --drive 'A=$work/stack'; echo \$? > '$work/rc'; stty sane"
  keys Enter
  wait_for "Press any key to continue"
  keys Space
  wait_for "Create/use DKEEPFIL.*** file(s) on drive B"
  keys Enter
  wait_for "Stop after display of sort time? y/N"
  keys Enter
  wait_for "12 CPI Elite spacing? y/N"
  keys Enter
  wait_for "Enter letter for function"
  keys r
  wait_for "Enter file extension for DKEEPFIL.***"
  keys -l "$(echo "$target" | tr 'A-Z' 'a-z')"
  wait_for "Read directories from drive A or B?"
  keys a
  wait_for "else put a diskette in Drive A and press Enter key"
  read -r labels filenames total <<<"$counts"
  screen | head -n 1 | grep -qE "^ $labels  $filenames  $total( |$)" ||
    fail "reopened after a kill during $1: the program shows '$(screen | head -n 1)', its reader '$counts'"
  keys Escape
  wait_for "Enter letter for function"
  keys x
  wait_rc "the reopened program"
}

killed=0
for cmd in R E A T; do
  for ((r = 1; r <= runs; r++)); do
    nth=$(draw_sync "${syncs[$cmd]}")
    start
    arm_gate
    kill_at_gate
    begin "$cmd"
    [ "$cmd" = R ] && feed
    wait_rc "$cmd run $r"
    end_killer
    code=$(cat "$work/rc")
    what="SIGKILL during $cmd at sync $nth of ${syncs[$cmd]} (run $r)"
    [ "$code" = 137 ] || [ "$code" = 0 ] || fail "$what: exit code $code"
    check_after "$cmd" "$what"
    echo "$what: $left"
    killed=$((killed + 1))
  done
  reopen "$cmd"
done

# SIGTERM during E, SIGHUP during T: the terminal is given back usable.
for pair in E:TERM T:HUP; do
  cmd=${pair%%:*} signal=${pair#*:}
  nth=1 start
  begin "$cmd" armed
  timeout "$state_bound" head -c 1 "$work/reached" >/dev/null || fail "SIG$signal during $cmd: no sync was reached"
  kill -s "$signal" "$pid"
  timeout "$state_bound" sh -c "printf g > '$work/go'" || fail "SIG$signal during $cmd: the program could not be let go"
  wait_rc "SIG$signal during $cmd"
  [ "$(cat "$work/rc")" = $((128 + $(kill -l "$signal"))) ] ||
    fail "SIG$signal during $cmd: exit code $(cat "$work/rc")"
  keys -l "clear; stty -a > '$work/stty'"
  keys Enter
  wait_written "$work/stty"
  grep -qE '(^| )icanon( |$)' "$work/stty" && grep -qE '(^| )echo( |$)' "$work/stty" ||
    fail "SIG$signal during $cmd: the terminal was left without icanon or echo: $(cat "$work/stty")"
  rm -f "$work/stty"
  check_after "$cmd" "SIG$signal during $cmd"
  echo "SIG$signal during $cmd: exit $((128 + $(kill -l "$signal"))), terminal usable, $left"
done
# The batch writers: SIGKILL during scan (appends) and scan --update (one
# rewrite) of the same catalog, each also with --hash, at random syncs. scan leaves the old entries and whole diskettes after them, --update
# the old catalog or the one a run to the end writes; every diskette has its
# tree either way.
mkdir -p "$work/update-stack"
{
  echo "format 1.44M"
  echo "label DISK01"
  for ((n = 1; n <= 150; n++)); do printf 'file D01F%03d.TXT %d 1985-03-08 12:00\n' "$n" "$((n + 1))"; done
} >"$work/manifest.txt"
"$mkdiskette" "$work/manifest.txt" "$work/update-stack/disk01.img" >/dev/null || fail "cannot build the new DISK01"
cp "$work/stack/disk13.img" "$work/update-stack/"
batch_args() {  # command
  case $1 in
    scan) echo "B:TST $work/stack" ;;
    update) echo "B:TST --update $work/update-stack" ;;
    scan-hash) echo "B:TST --hash $work/stack" ;;
    update-hash) echo "B:TST --update --hash $work/update-stack" ;;
  esac
}
batch_name() {  # command
  case $1 in
    scan) echo scan ;;
    update) echo scan --update ;;
    scan-hash) echo scan --hash ;;
    update-hash) echo scan --update --hash ;;
  esac
}
# The program with the fsync gate in front of the C library, armed from its start.
batch_run() {  # command, the sync to hold at
  rm -rf "$work/data" "$work/reached" "$work/go" "$work/count" && cp -r "$work/base" "$work/data"
  arm_gate
  # shellcheck disable=SC2046
  env LD_PRELOAD="$gate" FSYNC_GATE_REACHED="$work/reached" FSYNC_GATE_GO="$work/go" FSYNC_GATE_NTH="$2" \
    FSYNC_GATE_COUNT="$work/count" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$program" --data "$work/data" scan $(batch_args "$1") >/dev/null 2>"$work/err" &
  pid=$!
}
for cmd in scan update scan-hash update-hash; do
  batch_run "$cmd" "$never"
  wait "$pid" || fail "the run of $cmd to its end failed: $(cat "$work/err")"
  count_syncs "$cmd"
  reference[$cmd]="$work/ref-$cmd"
  cp "$work/data/B/DKEEPFIL.TST" "${reference[$cmd]}"
done
for cmd in scan update scan-hash update-hash; do
  for ((r = 1; r <= runs; r++)); do
    nth=$(draw_sync "${syncs[$cmd]}")
    batch_run "$cmd" "$nth"
    kill_at_gate
    code=0
    wait "$pid" 2>/dev/null || code=$?
    end_killer
    what="SIGKILL during $(batch_name "$cmd") at sync $nth of ${syncs[$cmd]} (run $r)"
    [ "$code" = 137 ] || [ "$code" = 0 ] || fail "$what: exit code $code"
    check_after "$cmd" "$what"
    echo "$what: $left"
    killed=$((killed + 1))
  done
done

echo "$killed kills and 2 signals, seed $seed: every catalog held"
echo "1 passed, 0 failed"
