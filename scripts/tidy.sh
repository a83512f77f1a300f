#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the program, its tests,
# the tools, the benchmarks and the fuzz targets. Exits non-zero on any
# warning and ends with a one-line summary.
#   scripts/tidy.sh [JOBS]     (default: every core)
#
# The compile commands come from a build folder of their own, build-tidy,
# configured (not built) with clang where it is installed. A file found clean
# is remembered by a hash of the clang-tidy version, .clang-tidy, its compile
# command and its preprocessed text, with the checkout's own path left out, so
# a later run, in this checkout or in another clone, checks only what changed.
# The cache is DIRKEEP_TIDY_CACHE, else ~/.cache/dirkeep/tidy; remove it for a
# full run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${1:-$(nproc)}
build=build-tidy
started=$SECONDS

for tool in clang-tidy run-clang-tidy python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "tidy: $tool not found (Debian: apt-get install clang-tidy python3)" >&2
    exit 2
  fi
done

# Everything that compiles goes into the compile commands: the benchmarks
# where Google Benchmark is installed, the fuzz targets where clang is.
options=(-DDIRKEEP_BUILD_TESTS=ON)
if [ -e /usr/include/benchmark/benchmark.h ] || [ -e /usr/local/include/benchmark/benchmark.h ]; then
  options+=(-DDIRKEEP_BUILD_BENCH=ON)
fi
if command -v clang++ >/dev/null && command -v clang >/dev/null; then
  export CC=clang CXX=clang++
  options+=(-DDIRKEEP_FUZZ=ON)
  # A folder configured earlier with another compiler is started afresh.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
fi
mkdir -p "$build"
if ! cmake -S . -B "$build" -G Ninja "${options[@]}" >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "tidy: configuring $build failed" >&2
  exit 2
fi

# The files to check: those of src/, tools/, bench/ and fuzz/ whose inputs
# changed since they were last found clean.
cache=${DIRKEEP_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dirkeep/tidy}
mkdir -p "$cache"
ROOT="$root" BUILD="$build" CACHE="$cache" JOBS="$jobs" python3 - >"$build/stale.txt" <<'PY'
import concurrent.futures, hashlib, json, os, re, shlex, subprocess

root, build, cache = os.environ["ROOT"], os.environ["BUILD"], os.environ["CACHE"]
ours = re.compile(re.escape(root) + r"/(src|tools|bench|fuzz)/")
entries = {}
for e in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if ours.match(path):
        entries.setdefault(path, e)  # clang-tidy uses the first command for a file

common = hashlib.sha256()
common.update(subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout)
common.update(open(os.path.join(root, ".clang-tidy"), "rb").read())

def key(e):
    # The compile command with -c and -o dropped, run as the preprocessor that
    # keeps comments: its output holds the text of every header the file
    # includes, NOLINT comments too. The compiler is the one clang-tidy
    # stands in for: clang where it is installed.
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    pre, skip = [args[0], "-E", "-CC"], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c" and not a.startswith("-o"):
            pre.append(a)
    try:
        run = subprocess.run(pre, cwd=e["directory"], capture_output=True)
    except OSError:
        return None
    if run.returncode != 0:
        return None  # let clang-tidy report it
    h = common.copy()
    h.update(" ".join(args).replace(root, "<checkout>").encode())
    h.update(run.stdout.replace(root.encode(), b"<checkout>"))
    return h.hexdigest()

def stamp(path):
    return os.path.join(cache, hashlib.sha256(os.path.relpath(path, root).encode()).hexdigest())

def fresh(item):
    path, e = item
    k = key(e)
    try:
        return path, k, k is not None and open(stamp(path)).read() == k
    except OSError:
        return path, k, False

# The keys taken now are the ones remembered for the files found clean: a
# file edited during the run no longer matches its key and is checked again.
pending = {}
with concurrent.futures.ThreadPoolExecutor(int(os.environ["JOBS"])) as pool:
    for path, k, ok in pool.map(fresh, sorted(entries.items())):
        if not ok:
            print(path)
            if k is not None:
                pending[path] = (stamp(path), k)
json.dump({"total": len(entries), "files": pending}, open(os.path.join(build, "pending.json"), "w"))
PY
mapfile -t stale <"$build/stale.txt"

log=$build/tidy.log
: >"$log"
status=0
if [ ${#stale[@]} -gt 0 ]; then
  # One anchored alternative per file, regex characters escaped.
  pattern="^($(printf '%s\n' "${stale[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|'))\$"
  run-clang-tidy -p "$build" -quiet -j "$jobs" "$pattern" >"$log" 2>&1 || status=$?
fi

# The report: each diagnostic once (a header's comes from every file that
# includes it), then the summary; clean files are remembered.
ROOT="$root" BUILD="$build" CACHE="$cache" STATUS="$status" SECONDS_TAKEN=$((SECONDS - started)) python3 - "$log" "${stale[@]}" <<'PY'
import collections, json, os, re, sys

root, build, cache = os.environ["ROOT"], os.environ["BUILD"], os.environ["CACHE"]
log, checked = sys.argv[1], sys.argv[2:]
failed = re.compile(r"^Error while processing |terminated by signal")
text = re.sub(r"\x1b\[[0-9;]*m", "", open(log, errors="replace").read())
diag = re.compile(r"^(/[^:\n]+):(\d+):(\d+): (warning|error): .*?(?: \[([^\]]+)\])?$")

# run-clang-tidy writes each file's invocation line, then what clang-tidy said.
chunks, current = {}, None
for line in text.splitlines():
    starts = line.startswith("clang-tidy") or line.split(" ", 1)[0].endswith("/clang-tidy")
    named = [p for p in checked if line.endswith(" " + p)] if starts else []
    if named:
        current = named[0]
        chunks.setdefault(current, [])
    elif current and not re.match(r"^\d+ warnings? (and \d+ errors? )?generated\.$", line) \
            and not line.startswith("Suppressed ") and not line.startswith("Use -header-filter"):
        chunks[current].append(line)

seen, blocks, by_check, by_file = set(), [], collections.Counter(), collections.Counter()
for path, lines in chunks.items():
    block = None
    for line in lines:
        m = diag.match(line)
        if m:
            where = (m.group(1), m.group(2), m.group(3), line)
            block = None if where in seen else [line]
            if block is not None:
                seen.add(where)
                blocks.append(block)
                check = (m.group(5) or "clang-diagnostic").split(",")[0]
                by_check[check] += 1
                by_file[os.path.relpath(m.group(1), root)] += 1
        elif block is not None:
            block.append(line)

for block in blocks:
    print("\n".join(block).replace(root + "/", ""))

# A file is remembered as clean only when clang-tidy ran on it and said
# nothing; when it failed without saying where, nothing is remembered.
pending = json.load(open(os.path.join(build, "pending.json")))
total_files, pending = pending["total"], pending["files"]
if os.environ["STATUS"] == "0" or blocks:
    for path in checked:
        said = chunks.get(path)
        if path in pending and said is not None and not any(diag.match(l) or failed.search(l) for l in said):
            name, k = pending[path]
            with open(name, "w") as f:
                f.write(k)

total = sum(by_check.values())
secs = os.environ["SECONDS_TAKEN"]
files = f"{len(checked)} of {total_files} files checked in {secs} s"
if len(checked) < total_files:
    files += f" (the other {total_files - len(checked)} unchanged since found clean)"
if total:
    checks = ", ".join(f"{n} {c}" for c, n in by_check.most_common())
    print(f"tidy: {total} findings in {len(by_file)} files ({checks}); {files}")
elif os.environ["STATUS"] != "0":
    print(f"tidy: clang-tidy failed (exit {os.environ['STATUS']}), see {build}/tidy.log; {files}")
else:
    print(f"tidy: clean; {files}")
sys.exit(1 if total or os.environ["STATUS"] != "0" else 0)
PY
