#!/usr/bin/env bash
# The small-files save path: 20,000 files of 600 bytes with DOS line ends in
# 200 folders, converted in place to Unix line ends by
#   quorvel-cli --settings -LFDU -T- -I+ "DIR/*" -G
# Prints the system calls per file (strace -c -f, every thread) and the wall
# time against `find DIR -type f -exec dos2unix -q {} +` (best of RUNS).
# Usage: bench/save_calls.sh [BUILD_DIR]   (QUORVEL_BENCH_DIR: scratch folder,
# default under /tmp; QUORVEL_BENCH_RUNS: timed runs, default 3)
set -euo pipefail
source "$(dirname "$0")/scratch_fs.sh"

BUILD=${1:-build}
CLI=$(cd "$BUILD" && pwd)/quorvel-cli
RUNS=${QUORVEL_BENCH_RUNS:-3}
FOLDERS=200
PER_FOLDER=100
FILES=$((FOLDERS * PER_FOLDER))
[ -x "$CLI" ] || { echo "save_calls.sh: $CLI is not built" >&2; exit 1; }

WORK=$(mktemp -d "${QUORVEL_BENCH_DIR:-/tmp}/quorvel-saves-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QUORVEL_REGISTRY="$WORK/registry.reg"
python3 - "$WORK/orig" "$FOLDERS" "$PER_FOLDER" <<'PY'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
body = b"".join(b"line %02d of a small file with DOS line ends here\r\n" % i for i in range(14))[:598] + b"\r\n"
for d in range(folders):
    os.makedirs(f"{root}/d{d:03d}")
    for i in range(per):
        with open(f"{root}/d{d:03d}/f{i:03d}.txt", "wb") as f:
            f.write(body)
PY
fresh() { rm -rf "$WORK/t" && cp -a "$WORK/orig" "$WORK/t" && sync; }
quorvel() { "$CLI" --settings -LFDU -T- -I+ "$WORK/t/*" -G 2>/dev/null; }
peer() { find "$WORK/t" -type f -exec dos2unix -q {} +; }
best() {
  local best=""
  for ((i = 0; i < RUNS; i++)); do
    fresh
    local t0 t1
    t0=$(date +%s.%N); "$@"; t1=$(date +%s.%N)
    best=$(python3 -c 'import sys; a=float(sys.argv[1]); b=sys.argv[2]; print(a if not b else min(a, float(b)))' \
      "$(echo "$t1 - $t0" | bc -l)" "$best")
  done
  echo "$best"
}

if command -v strace >/dev/null; then
  fresh
  strace -c -f -o "$WORK/strace.txt" "$CLI" --settings -LFDU -T- -I+ "$WORK/t/*" -G 2>/dev/null
  calls=$(awk '$NF == "total" { print $(NF-2) }' "$WORK/strace.txt")
  echo "system calls: $calls for $FILES files, $(echo "scale=2; $calls / $FILES" | bc -l) per file (goal at most 8)"
  sed -n '3,14p' "$WORK/strace.txt"
fi
t_quorvel=$(best quorvel)
cmp -s "$WORK/t/d000/f000.txt" <(tr -d '\r' < "$WORK/orig/d000/f000.txt") || { echo "save_calls.sh: wrong output" >&2; exit 1; }
if command -v dos2unix >/dev/null; then
  t_peer=$(best peer)
  echo "file system: $(describe_fs "$WORK")"
  echo "wall time: quorvel-cli ${t_quorvel}s (every file synced), find -exec dos2unix ${t_peer}s (no sync):" \
    "$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[2]) / float(sys.argv[1])))' "$t_quorvel" "$t_peer") x (goal at least 3 x)"
else
  echo "wall time: quorvel-cli ${t_quorvel}s (dos2unix is not installed)"
fi
