#!/usr/bin/env bash
# Runs the end-to-end test that catalogues the sample diskettes (and the
# other tmux sessions named, default catalogue_samples) with the program under
# valgrind's memcheck: any invalid read or write, use of an undefined value,
# bad free, or memory lost at exit (definitely, indirectly or possibly) fails
# it. Memory still reachable at exit (what ncurses keeps) is not a leak.
#   scripts/valgrind.sh [SESSION...]     (build/ is built first)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }
sessions=("$@")
[ ${#sessions[@]} -gt 0 ] || sessions=(catalogue_samples)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRKEEP_WERROR=ON -DDIRKEEP_BUILD_TESTS=ON >/dev/null
cmake --build build >/dev/null
logs=$(mktemp -d)
wrapper=$logs/dirkeep
cat >"$wrapper" <<WRAP
#!/usr/bin/env bash
exec valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \\
  --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --error-exitcode=99 \\
  --log-file="$logs/memcheck.%p.log" "$PWD/build/dirkeep" "\$@"
WRAP
chmod +x "$wrapper"
failed=0
for session in "${sessions[@]}"; do
  case $session in
    catalogue_samples) args=(build/samples samples) ;;
    two_programs | file_size_limit | non_utf8_session | describe_session | listing_session) args=(build/samples) ;;
    *) args=() ;;
  esac
  if ! bash "tests/e2e/$session.sh" "$wrapper" "${args[@]}"; then
    echo "FAILED: $session under memcheck" >&2
    failed=1
  fi
done
for log in "$logs"/memcheck.*.log; do
  summary=$(grep -E 'ERROR SUMMARY' "$log" | tail -1 | sed 's/^==[0-9]*== //')
  lost=$(grep -E '(definitely|indirectly|possibly) lost:' "$log" | sed 's/^==[0-9]*== *//' | tr '\n' ';')
  echo "memcheck: $summary ${lost:-no leak summary (nothing allocated was left)}"
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    failed=1
    sed -n '1,200p' "$log" >&2
  fi
done
rm -rf "$logs"
[ "$failed" = 0 ] && echo "memcheck: no error, no leak"
exit $failed
