#!/usr/bin/env bash
# dirkeep export --html in a real browser: headless Chromium loads the page
# from a file with a search in its fragment (#q=...), runs its script, and
# its DOM is read back (--dump-dom) and parsed by Python:
# - one row per file entry, each under its diskette's heading row;
# - for each search, the rows left visible are exactly the entries dirkeep
#   find (a DOS pattern) or find --text (words) finds, the others hidden;
# - a description holding <script> is shown as text and runs nothing;
# - without a search every row shows;
# - a diskette's tree: each directory's entries in a closed folder under its
#   row, a file at depth 2 inside two of them with its true size, and a
#   search for it showing it with its folders opened and its directories' rows.
# Skipped (exit 77) when Chromium is not installed.
#
#   html_page.sh PATH/TO/dirkeep PATH/TO/build/samples PATH/TO/mkdiskette
set -u
program=$1
samples=$2
mkdiskette=$3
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

# The page's DOM after its script ran, with FRAGMENT as the address's fragment
# (the page is $work/catalog.html, or $page when set).
dom() {
  local profile
  profile=$(mktemp -d)
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$profile")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  timeout 60 "$browser" "${flags[@]}" --dump-dom "file://${page:-$work/catalog.html}$1" >"$work/dom.html" 2>"$work/browser.err"
  local status=$?
  rm -rf "$profile"
  [ $status = 0 ] && [ -s "$work/dom.html" ] || fail "chromium could not load the page (exit $status): $(tail -5 "$work/browser.err")"
}

# Rows of the DOM: "kind record hidden" a line for each record's row, and the
# page's facts; in $work/tree.json every row in document order, each with its
# kind, record (or null), 8.3 path and name, size cell, hidden state and the
# folders around it (open or not), and for a folder's row (kind "t") whether
# its folder is open.
rows() {
  python3 - "$work/dom.html" "$work/tree.json" <<'PY'
import json, sys
from html.parser import HTMLParser
class Rows(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.in_s, self.desc, self.title, self.in_title = [], False, [], "", False
        self.scripts = 0
        self.all, self.folders, self.in_z = [], [], False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr" and "data-r" in a:
            self.rows.append((a["class"].split()[0], a["data-r"], "hidden" in a))
        if tag == "tr":
            self.all.append({"kind": ((a.get("class") or "").split() or [""])[0], "record": a.get("data-r"),
                             "path": a.get("data-p"), "name": a.get("data-n"), "hidden": "hidden" in a,
                             "size": "", "folders": [dict(f) for f in self.folders]})
        if tag == "details":
            self.folders.append({"open": "open" in a})
            if self.all and self.all[-1]["kind"] == "t":
                self.all[-1]["open"] = "open" in a
        if tag == "td" and (a.get("class") or "").split()[:1] == ["z"]:
            self.in_z = True
        if tag == "td" and a.get("class") == "s":
            self.in_s = True
        if tag == "title":
            self.in_title = True
        if tag == "script":
            self.scripts += 1
    def handle_endtag(self, tag):
        self.in_s = self.in_s and tag != "td"
        self.in_z = self.in_z and tag != "td"
        self.in_title = self.in_title and tag != "title"
        if tag == "details":
            self.folders.pop()
    def handle_data(self, data):
        if self.in_s and data.strip():
            self.desc.append(data)
        if self.in_z and self.all:
            self.all[-1]["size"] += data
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
json.dump(p.all, open(sys.argv[2], "w"))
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
  python3 - "$work/rows" "$work/found" "$query" "$work/tree.json" <<'PY' || fail "search '$query': the rows shown are not what find finds"
import json, sys
rows = [l.split() for l in open(sys.argv[1]) if l[:2] in ("f ", "d ")]
entries = json.load(open(sys.argv[2]))
# The entries shown, at any depth, are what find finds: a record by its
# number, an entry the catalog has no record of by its 8.3 path. A
# directory's row also shows while its folder (opened) holds an entry shown.
found = {str(e["record"]) for e in entries if e["kind"] != "diskette" and e["record"] is not None}
found_paths = {e["path"] for e in entries if e["record"] is None}
tree = json.load(open(sys.argv[4]))
context = set()
for i, row in enumerate(tree):
    if row["kind"] == "t" and not row["hidden"]:
        assert row.get("open"), (sys.argv[3], "a folder holding a match is closed")
        context.add(i - 1)
shown = {r for kind, r, state in rows if kind == "f" and state == "shown"}
above = {tree[i]["record"] for i in context if tree[i]["record"] is not None}
assert shown - above == found - above and found & above <= shown, (sys.argv[3], sorted(shown), sorted(found))
shown_paths = {r["path"] for r in tree if r["kind"] == "f" and r["path"] and not r["hidden"]}
above_paths = {tree[i]["path"] for i in context if tree[i]["path"]}
assert shown_paths - above_paths == found_paths - above_paths, (sys.argv[3], sorted(shown_paths), sorted(found_paths))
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

# --- A tree: folders that open and close, a search at depth 2 --------------------
cat >"$work/tree.txt" <<'MANIFEST'
format 1.44M
label TREES
file TOP.TXT 5 1990-01-02 03:04
dir OUTER 1990-01-02 03:04
file OUTER/MID.TXT 10 1990-01-02 03:04
dir OUTER/INNER 1990-01-02 03:04
file OUTER/INNER/DEEP.DAT 1400000 1990-01-02 03:04
MANIFEST
"$mkdiskette" "$work/tree.txt" "$work/tree.img" >/dev/null || fail "cannot build the tree's diskette"
dk scan B:TRE "$work/tree.img" >/dev/null 2>"$work/err" || fail "scan of the tree: $(cat "$work/err")"
dk export B:TRE --html >"$work/tree.html" || fail "export --html of the tree: exit $?"
page="$work/tree.html"
# The rows of the tree's page: DEEP.DAT inside two folders with its true
# size; with "all" every row shown and every folder closed, otherwise
# DEEP.DAT and its directories shown, its folders open, the others hidden.
deep() {
  python3 - "$work/tree.json" "$1" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))
by = {r["name"]: r for r in rows if r["kind"] == "f"}
deep = by["DEEP.DAT"]
assert deep["path"] == "\\OUTER\\INNER\\DEEP.DAT", deep
assert len(deep["folders"]) == 2, ("DEEP.DAT inside two folders", deep)
assert deep["size"] == "1400000", ("the true size", deep)
assert len(by["MID.TXT"]["folders"]) == 1 and not by["TOP.TXT"]["folders"], by
if sys.argv[2] == "all":
    assert all(not r["hidden"] for r in rows), "rows hidden without a search"
    assert not any(f["open"] for f in deep["folders"]), "folders open without a search"
else:
    assert not deep["hidden"] and all(f["open"] for f in deep["folders"]), deep
    assert not by["OUTER"]["hidden"] and not by["INNER"]["hidden"], "the directories above it hidden"
    assert by["TOP.TXT"]["hidden"] and by["MID.TXT"]["hidden"], "rows that do not match shown"
PY
}
dom ""
rows >/dev/null
deep all || fail "the tree's page without a search"
for search in "deep.dat" "*.DA?" "DEE?.*"; do
  dom "#q=$search"
  rows >/dev/null
  deep search || fail "the search '$search' for a file at depth 2"
done
checks=$((checks + 1))
echo "$checks passed, 0 failed"
