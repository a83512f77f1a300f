# Shared by the end-to-end scripts that run the program without a terminal:
# python3 (they read its output back with it), a work folder removed at the
# end, and fail.
command -v python3 >/dev/null || { echo "FAILED: python3 is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
