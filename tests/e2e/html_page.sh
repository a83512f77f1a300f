#!/usr/bin/env bash
# dirkeep export --html in a real browser: headless Chromium loads the page
# from a file with a search in its fragment (#q=...), runs its script, and
# its DOM is read back (--dump-dom) and parsed by Python:
# - one row per file entry, each under its diskette's heading row;
# - for each search, the rows left visible are exactly the entries dirkeep
#   find (a DOS pattern) or find --text (words) finds, the others hidden;
# - a description holding <script> is shown as text and runs nothing;
# - without a search every row shows.
# Skipped (exit 77) when Chromium is not installed.
#
#   html_page.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIPPED: chromium is not installed (apt install chromium; scripts/install-deps.sh installs it)"
  exit 77
fi
source "$(dirname "$0")/batch_lib.sh"
checks=0
dk() { "$program" --data "$work/data" "$@"; }

dk scan B:TST "$samples" >/dev/null 2>"$work/err" || fail "scan of the samples: $(cat "$work/err")"
catalog="$work/data/B/DKEEPFIL.TST"
# A hostile description, and words to search for, typed into the catalog.
python3 - "$catalog" <<'PY' || fail "cannot type the descriptions"
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
typed = 0
for at in range(87, len(data) - 87, 87):
    name = bytes(data[at + 1:at + 12])
    if name == b"COMMAND COM":
        data[at + 40:at + 86] = b"OS" + b"<script>document.title='X'".ljust(28)[:28] + b"DOS 3.1 " + b"IBM     "
        typed += 1
    elif name[8:11] == b"DBF" or name == b"DBASE   EXE":
        data[at + 40:at + 86] = b"AC" + b"Tax return 1985 caf\x82".ljust(28) + b"TAXES   " + b"HOME    "
        typed += 1
assert typed >= 2, typed
open(path, "wb").write(bytes(data))
PY
dk export B:TST --html >"$work/catalog.html" || fail "export --html: exit $?"

# The page's DOM after its script ran, with FRAGMENT as the address's fragment.
dom() {
  local profile
  profile=$(mktemp -d)
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$profile")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$work/catalog.html$1" >"$work/dom.html" 2>"$work/browser.err"
  local status=$?
  rm -rf "$profile"
  [ $status = 0 ] && [ -s "$work/dom.html" ] || fail "chromium could not load the page (exit $status): $(tail -5 "$work/browser.err")"
}

# Rows of the DOM: "kind record hidden" a line, and the page's facts.
rows() {
  python3 - "$work/dom.html" <<'PY'
import sys
from html.parser import HTMLParser
class Rows(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.in_s, self.desc, self.title, self.in_title = [], False, [], "", False
        self.scripts = 0
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr" and "data-r" in a:
            self.rows.append((a["class"].split()[0], a["data-r"], "hidden" in a))
        if tag == "td" and a.get("class") == "s":
            self.in_s = True
        if tag == "title":
            self.in_title = True
        if tag == "script":
            self.scripts += 1
    def handle_endtag(self, tag):
        self.in_s = self.in_s and tag != "td"
        self.in_title = self.in_title and tag != "title"
    def handle_data(self, data):
        if self.in_s and data.strip():
            self.desc.append(data)
        if self.in_title:
            self.title += data
p = Rows()
p.feed(open(sys.argv[1], encoding="utf-8").read())
for kind, record, hidden in p.rows:
    print(kind, record, "hidden" if hidden else "shown")
print("title", p.title)
print("scripts", p.scripts)
for d in p.desc:
    print("description", d)
PY
}

# --- No search: every row shows; the hostile description is text --------------
dom ""
rows >"$work/rows"
files=$(grep -c '^f ' "$work/rows")
total=$(dk export B:TST --json | python3 -c 'import json, sys; print(json.load(sys.stdin)["filenameCount"])')
[ "$files" = "$total" ] || fail "$files file rows, the catalog holds $total files"
grep -q ' hidden$' "$work/rows" && fail "rows hidden without a search"
grep -qF "description <script>document.title='X'" "$work/rows" || fail "the hostile description is not shown as text"
grep -q "^title B:DKEEPFIL.TST - DIRKEEP catalog$" "$work/rows" || fail "the page's script was changed: $(grep title "$work/rows")"
[ "$(grep '^scripts' "$work/rows")" = "scripts 1" ] || fail "a script element besides the page's own"
# Every file row stands under its diskette's heading row.
python3 - "$work/rows" <<'PY' || fail "file rows not under their diskette"
import sys
rows = [l.split() for l in open(sys.argv[1]) if l[:2] in ("f ", "d ")]
assert rows[0][0] == "d", rows[0]
last = None
for kind, record, _ in rows:
    if kind == "d":
        last = int(record)
    else:
        assert int(record) < last, (record, last)  # a file's record comes before its label record
PY
checks=$((checks + 1))

# --- Searches: what is left shown is what dirkeep find finds ---------------------
set -f
for search in "*.COM" "command.*" "IBM" "?????.*" "*.?B?" "readme." "tax%201985" "CAF%C3%A9" "nothing-like-it"; do
  query=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$search")
  dom "#q=$search"
  rows >"$work/rows"
  if [[ "$query" == *[*?.]* && "$query" != *" "* ]]; then
    dk find --json "$query" B:TST >"$work/found" || fail "find '$query': exit $?"
  else
    dk find --json --text "$query" B:TST >"$work/found" || fail "find --text '$query': exit $?"
  fi
  python3 - "$work/rows" "$work/found" "$query" <<'PY' || fail "search '$query': the rows shown are not what find finds"
import json, sys
rows = [l.split() for l in open(sys.argv[1]) if l[:2] in ("f ", "d ")]
# The page holds the catalog's records: find's entries below a diskette's
# root (from the deep index, no record of their own) are not on it.
found = {str(e["record"]) for e in json.load(open(sys.argv[2])) if e["kind"] != "diskette" and e["record"] is not None}
shown = {r for kind, r, state in rows if kind == "f" and state == "shown"}
assert shown == found, (sys.argv[3], sorted(shown), sorted(found))
# A diskette's heading shows while it holds a row shown (or matches the words itself).
group, any_shown = None, False
for kind, record, state in rows:
    if kind == "d":
        group = state
    elif state == "shown":
        assert group == "shown", (sys.argv[3], record)
print(len(shown))
PY
  checks=$((checks + 1))
done
set +f
echo "$checks passed, 0 failed"
