#!/usr/bin/env bash
# Times whole commands of the real program beside their peer or floor, in
# pairs (A B A B ...), and prints for each row the median of each and the
# median of the ratios A/B pair by pair (docs/SPEED.md says what each row is).
# Only the ratios hold from one machine, or one minute, to the next.
#
#   scripts/bench-speed.sh [BUILD [RUNS]]      BUILD: a build made with
#                                              -DDIRKEEP_BUILD_BENCH=ON (default build)
#   PROG=/path/to/dirkeep scripts/bench-speed.sh   times another dirkeep (an older one)
#   ROWS="version list" scripts/bench-speed.sh     only those rows
#   CPU=1 scripts/bench-speed.sh                   pairs of CPU time (user and system of
#                                                  every process a run starts) instead of
#                                                  wall time: a sync's wait counts in neither
#
# Rows: version list find-pattern find-text scan concatenate read-directories memory,
# and the growth rows (not in the default set): scan-labels scan-labels-root
# scan-full teledisk memory-growth.
# The fixtures (about 800 MB of images and catalogs) are made once in
# BUILD/bench-fixtures by bench_fixtures, those of the growth rows (about
# 300 MB, the one-file images sparse) in BUILD/bench-fixtures/scale.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-11}
prog=${PROG:-$build/dirkeep}
rows=${ROWS:-version list find-pattern find-text scan concatenate read-directories memory}
fx=$build/bench-fixtures
floor=$build/bench/bench_floor
session="python3 $here/bench/pty_session.py"
export LC_ALL=C

[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
[ -x "$floor" ] || { echo "no $floor: configure with -DDIRKEEP_BUILD_BENCH=ON and build"; exit 1; }
if [ ! -f "$fx/keys.txt" ]; then
  rm -rf "$fx" && mkdir -p "$fx/empty" && "$build/bench/bench_fixtures" "$fx" || exit 1
fi
mkdir -p "$fx/empty" "$fx/out"
case " $rows " in
  *" scan-labels "* | *" scan-labels-root "* | *" scan-full "* | *" teledisk "* | *" memory-growth "*)
    [ -f "$fx/scale/td100/099-04-games.td0" ] ||
      { rm -rf "$fx/scale" && "$build/bench/bench_fixtures" --scale "$fx/scale"; } || exit 1 ;;
esac

# The syncs a run of the program makes (perf's count of fsync calls), so
# that a floor makes as many: 1 for the new catalog and 2 a group (scan
# commits a group per 200 ms, so a slower program makes more). 3 when perf
# cannot count them.
syncsOf() {
  local n
  n=$(perf stat -e syscalls:sys_enter_fsync -x, "$@" 2>&1 >/dev/null | awk -F, '/sys_enter_fsync/ {print $1}')
  case $n in '' | *[!0-9]*) echo 3 ;; *) echo "$n" ;; esac
}

# scanRow NAME PILE [--images [--each]]: a plain scan of PILE into a new
# catalog beside the floor that reads the same images (with --images, only as
# many as the program catalogued: the catalog fills first), writes the same
# catalog bytes and makes as many syncs. --each names every image of PILE on
# the command line instead of the folder.
scanRow() {
  local name=$1 pile=$2 cat=$fx/out/DKEEPFIL.SCN ref=$fx/out/DKEEPFIL.REF images="" syncs given="'$2'"
  rm -f "$cat" "$ref" "$cat.index.sqlite" "$ref.index.sqlite"
  "$prog" --data "$fx/data" scan "$ref" "$pile" >"$fx/out/summary" 2>&1
  [ -s "$ref" ] || { echo "$name: no catalog made"; return; }
  [ "${3:-}" = --images ] && images=$(awk '/^Catalogued/ {print $2}' "$fx/out/summary")
  [ "${4:-}" = --each ] && given="'$pile'/*.img"
  rm -f "$cat" "$cat.index.sqlite"
  syncs=$(eval "syncsOf '$prog' --data '$fx/data' scan '$cat' $given")
  pair "$name ($syncs syncs)" "rm -f '$cat' '$cat.index.sqlite'; '$prog' --data '$fx/data' scan '$cat' $given" \
    "rm -f '$fx/out/floor.cat'; '$floor' scan-synced '$pile' '$ref' '$fx/out/floor.cat' $(((syncs - 1) / 2)) $images"
}

# The seconds of the children's line of `times`, kept in FILE.
childSeconds() {
  awk 'NR == 2 {
    s = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + substr(p[2], 1, length(p[2]) - 1) }
    print s }' "$1"
}
# Seconds a run of the command took (a shell command line), or with CPU=1
# the CPU seconds of the processes it ran (this shell's children, from
# `times`, which this shell itself runs). Its output goes to a file: grep
# stops at its first match when it writes to /dev/null.
timed() {
  local start end
  if [ -n "${CPU:-}" ]; then
    times >"$fx/out/cpu-start"
    eval "$1" >"$fx/out/stdout" 2>&1
    times >"$fx/out/cpu-end"
    echo "$(childSeconds "$fx/out/cpu-end") - $(childSeconds "$fx/out/cpu-start")" | bc -l
    return
  fi
  start=$EPOCHREALTIME
  eval "$1" >"$fx/out/stdout" 2>&1
  end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# pair NAME A B: one warm-up of each, then RUNS pairs; medians in ms and of A/B.
pair() {
  local name=$1 a=$2 b=$3 i ta tb
  eval "$a" >/dev/null 2>&1
  eval "$b" >/dev/null 2>&1
  : >"$fx/out/a" && : >"$fx/out/b" && : >"$fx/out/r" && : >"$fx/out/d"
  for ((i = 0; i < runs; i++)); do
    ta=$(timed "$a")
    tb=$(timed "$b")
    echo "$ta" >>"$fx/out/a"
    echo "$tb" >>"$fx/out/b"
    echo "$ta / $tb" | bc -l >>"$fx/out/r"
    echo "$ta - $tb" | bc -l >>"$fx/out/d"
  done
  printf '%-34s A %9.2f ms   B %9.2f ms   A/B %6.2f\n' "$name" \
    "$(median <"$fx/out/a" | awk '{print $1 * 1000}')" "$(median <"$fx/out/b" | awk '{print $1 * 1000}')" \
    "$(median <"$fx/out/r")"
}

for row in $rows; do
  case $row in
    version)
      pair "--version | ls of an empty folder" "'$prog' --version" "/bin/ls '$fx/empty'" ;;
    list)
      pair "list --by name (9,998) | sort" "'$prog' --drive 'B=$fx/full' list B:F00 --by name" \
        "sort '$fx/keys.txt'" ;;
    find-pattern)
      pair "find '*.COM' (50 catalogs) | grep" "'$prog' --drive 'B=$fx/full' find '*.COM'" \
        "grep -a -o -E ' [A-Z]+ *COM ' '$fx'/full/DKEEPFIL.*"
      pair "find '*.COM' (50 catalogs) | grep -F" "'$prog' --drive 'B=$fx/full' find '*.COM'" \
        "grep -a -o -F 'COM ' '$fx'/full/DKEEPFIL.*" ;;
    find-text)
      pair "find --text (50 catalogs) | grep -F" "'$prog' --drive 'B=$fx/full' find --text 'tax 1985'" \
        "grep -a -o -i -F 'tax return 1985' '$fx'/full/DKEEPFIL.*" ;;
    scan)
      # --again: every image is catalogued (the pile holds the same four
      # diskettes over and over, which a plain scan would skip after the first).
      [ -f "$fx/DKEEPFIL.ALL" ] || "$prog" --data "$fx/data" scan --again "$fx/DKEEPFIL.ALL" "$fx/pile" >/dev/null
      pair "scan of 1,000 images | floor" \
        "rm -f '$fx/out/DKEEPFIL.SCN'; '$prog' --data '$fx/data' scan --again '$fx/out/DKEEPFIL.SCN' '$fx/pile'" \
        "rm -f '$fx/out/floor.cat'; '$floor' scan '$fx/pile' '$fx/DKEEPFIL.ALL' '$fx/out/floor.cat'" ;;
    scan-labels)
      # One-file diskettes, the same file under a label of its own on each:
      # the duplicate check meets the same files every time.
      for n in 1225 2450 4900; do scanRow "scan: $n one-file, own labels | floor" "$fx/scale/labels$n"; done ;;
    scan-labels-root)
      # The same, the deep index kept out of the program's way (a folder
      # where its file would be: the scan warns and writes the catalog
      # alone), so that the program's root work stands beside the floor's.
      for n in 1225 2450 4900; do
        rm -rf "$fx/out/DKEEPFIL.SCN"* && mkdir "$fx/out/DKEEPFIL.SCN.index.sqlite"
        pile=$fx/scale/labels$n
        "$prog" --data "$fx/data" scan "$fx/out/DKEEPFIL.SCN" "$pile" >/dev/null 2>&1
        cp "$fx/out/DKEEPFIL.SCN" "$fx/out/DKEEPFIL.REF"
        rm -f "$fx/out/DKEEPFIL.SCN"
        syncs=$(syncsOf "$prog" --data "$fx/data" scan "$fx/out/DKEEPFIL.SCN" "$pile")
        pair "scan: $n own labels, no index ($syncs syncs)" \
          "rm -f '$fx/out/DKEEPFIL.SCN'; '$prog' --data '$fx/data' scan '$fx/out/DKEEPFIL.SCN' '$pile'" \
          "rm -f '$fx/out/floor.cat'; '$floor' scan-synced '$pile' '$fx/out/DKEEPFIL.REF' '$fx/out/floor.cat' $(((syncs - 1) / 2))"
        rm -rf "$fx/out/DKEEPFIL.SCN"*
      done ;;
    scan-full)
      # One-file diskettes, each its own: the catalog is full at 4,943 (9,886
      # entries); the floor reads those 4,943.
      for n in 5000 10000; do scanRow "scan: $n into a catalog full at 4,943" "$fx/scale/fill$n" --images; done
      for n in 5000 10000; do
        scanRow "scan: $n named, full at 4,943" "$fx/scale/fill$n" --images --each
      done ;;
    teledisk)
      # 100 distinct diskettes as TeleDisk files (and with advanced
      # compression) beside the same 100 as raw images.
      for form in td100 tdadv100; do
        pair "scan: 100 $form | the same raw" \
          "rm -f '$fx/out/DKEEPFIL.TD'*; '$prog' --data '$fx/data' scan '$fx/out/DKEEPFIL.TD' '$fx/scale/$form'" \
          "rm -f '$fx/out/DKEEPFIL.TD'*; '$prog' --data '$fx/data' scan '$fx/out/DKEEPFIL.TD' '$fx/scale/raw100'"
      done ;;
    concatenate)
      pair "A into 9,998 in a pty | cat to a pty" \
        "$session '$here/bench/sessions/concatenate.txt' -- '$prog' --data '$fx/data' --drive 'B=$fx/join'" \
        "$session --cat '$fx/lines.txt'" ;;
    read-directories)
      # Per diskette: the median, pair by pair, of (a session reading 50
      # diskettes - the same session reading none) / 50; the floor's the same
      # way, with one sync a diskette, with the two an append needs (the
      # records, then the header that counts them), and with those two and a
      # prompt answered at a pseudo-terminal (bench_floor prompted-append
      # under the same session runner). The program's timed
      # displays (the counts R shows for 2.2 seconds when it opens the
      # catalog) are cut to a tenth: the subtraction takes them out anyway,
      # and their jitter was most of the spread.
      export DIRKEEP_PAUSE_PERCENT=10
      for size in 100 9300; do
        rdr="cp '$fx/r$size.cat' '$fx/rdr/DKEEPFIL.RDR'; $session"
        args="-- '$prog' --data '$fx/data' --drive 'B=$fx/rdr' --drive 'A=$fx/rstack'"
        pair "R: 50 diskettes | none, $size" \
          "$rdr '$here/bench/sessions/read_directories.txt' $args" \
          "$rdr '$here/bench/sessions/read_directories_none.txt' $args"
        r=$(median <"$fx/out/d")
        base="cp '$fx/r$size.cat' '$fx/rdr/floor.cat'; '$floor'"
        pair "floor: 50 diskettes | none" "$base append '$fx/rdr/floor.cat' '$fx/rstack'" \
          "$base append '$fx/rdr/floor.cat' '$fx/empty'"
        f=$(median <"$fx/out/d")
        pair "floor synced twice: 50 | none" "$base append-synced-twice '$fx/rdr/floor.cat' '$fx/rstack'" \
          "$base append-synced-twice '$fx/rdr/floor.cat' '$fx/empty'"
        t=$(median <"$fx/out/d")
        pair "floor prompted: 50 | none" \
          "cp '$fx/r$size.cat' '$fx/rdr/floor.cat'; $session '$here/bench/sessions/floor_prompted.txt' -- '$floor' prompted-append '$fx/rdr/floor.cat' '$fx/rstack'" \
          "cp '$fx/r$size.cat' '$fx/rdr/floor.cat'; $session '$here/bench/sessions/floor_prompted_none.txt' -- '$floor' prompted-append '$fx/rdr/floor.cat' '$fx/empty'"
        p=$(median <"$fx/out/d")
        printf '%-34s A %9.3f ms   B %9.3f ms   A/B %6.2f\n' "R per diskette on $size entries" \
          "$(echo "$r * 1000 / 50" | bc -l)" "$(echo "$f * 1000 / 50" | bc -l)" "$(echo "$r / $f" | bc -l)"
        printf '%-34s A %9.3f ms   B %9.3f ms   A/B %6.2f\n' "  the same, floor synced twice" \
          "$(echo "$r * 1000 / 50" | bc -l)" "$(echo "$t * 1000 / 50" | bc -l)" "$(echo "$r / $t" | bc -l)"
        printf '%-34s A %9.3f ms   B %9.3f ms   A/B %6.2f\n' "  the same, floor prompted at a pty" \
          "$(echo "$r * 1000 / 50" | bc -l)" "$(echo "$p * 1000 / 50" | bc -l)" "$(echo "$r / $p" | bc -l)"
      done
      unset DIRKEEP_PAUSE_PERCENT ;;
    memory)
      for what in scan list; do
        if [ "$what" = scan ]; then
          rm -f "$fx/out/DKEEPFIL.SCN"
          cmd=("$prog" --data "$fx/data" scan --again "$fx/out/DKEEPFIL.SCN" "$fx/pile")
        else
          cmd=("$prog" --drive "B=$fx/full" list B:F00 --by name)
        fi
        kb=$(/usr/bin/time -v "${cmd[@]}" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
        printf '%-34s peak %6d KB\n' "memory: $what" "$kb"
      done ;;
    memory-growth)
      # Peak memory of a scan into a new catalog at 1,000, 5,000 and 10,000
      # images, the median of 3 runs: dupN, the 1,000 images of the pile
      # (four diskettes) over and over as hard links, so that the catalog
      # holds four diskettes and what grows is what the scan keeps per image;
      # fillN, one-file diskettes of their own (the first N of fill10000), so
      # that what grows is the catalog, full at 4,943 of them.
      for n in 1000 5000 10000; do
        dup=$fx/mem/dup$n fill=$fx/mem/fill$n
        if [ ! -d "$dup" ]; then
          mkdir -p "$dup" && for ((r = 0; r < n / 1000; r++)); do
            for f in "$fx"/pile/*.img; do ln -f "$f" "$dup/r$r-${f##*/}"; done
          done
        fi
        if [ ! -d "$fill" ]; then
          mkdir -p "$fill"
          files=("$fx"/scale/fill10000/*.img)
          for f in "${files[@]:0:n}"; do ln -f "$f" "$fill/${f##*/}"; done
        fi
        for pile in "$dup" "$fill"; do
          for ((i = 0; i < 3; i++)); do
            rm -rf "$fx/out/DKEEPFIL.MEM"*
            /usr/bin/time -v "$prog" --data "$fx/data" scan "$fx/out/DKEEPFIL.MEM" "$pile" 2>&1 >/dev/null |
              awk -F': ' '/Maximum resident/ {print $2}'
          done | sort -n | sed -n 2p | xargs printf '%-34s peak %6d KB\n' "memory: scan of ${pile##*/}"
        done
      done ;;
    *) echo "unknown row $row" ;;
  esac
done
