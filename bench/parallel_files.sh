#!/usr/bin/env bash
# Times quorvel-cli over many small files, one at a time and several at once,
# against `find ... -exec dos2unix -q {} +`: 20,000 DOS files of 600 bytes in
# 200 folders, converted in place to Unix line ends, recursively.
# Usage: bench/parallel_files.sh [BUILD_DIR]   (QUORVEL_BENCH_FILES changes
# the number of files, QUORVEL_BENCH_RUNS the runs, QUORVEL_BENCH_DIR the
# scratch folder, default under /tmp)
set -euo pipefail

BUILD=${1:-build}
CLI=$(cd "$BUILD" && pwd)/quorvel-cli
FILES=${QUORVEL_BENCH_FILES:-20000}
RUNS=${QUORVEL_BENCH_RUNS:-3}
FOLDERS=200

[ -x "$CLI" ] || { echo "parallel_files.sh: $CLI is not built" >&2; exit 1; }
command -v dos2unix >/dev/null || { echo "parallel_files.sh: dos2unix is not installed" >&2; exit 1; }

WORK=$(mktemp -d "${QUORVEL_BENCH_DIR:-/tmp}/quorvel-pbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

python3 - "$FILES" "$FOLDERS" <<'PY'
import os, sys
files, folders = int(sys.argv[1]), int(sys.argv[2])
line = b"a line of a small file, with DOS line ends at its end\r\n"  # 56 bytes
body = (line * 11)[:598] + b"\r\n"
assert len(body) == 600
for d in range(folders):
    os.makedirs(f"tree.orig/d{d // 20}/s{d}")
for i in range(files):
    d = i % folders
    with open(f"tree.orig/d{d // 20}/s{d}/f{i}.txt", "wb") as f:
        f.write(body)
PY
find tree.orig -type f -exec cat {} + | tr -d '\r' | md5sum > expected.md5
sync

# The mean wall time of `cmd` in seconds over RUNS runs, each on a fresh copy
# of the tree (hot in the page cache); checks that the result is right.
measure() {
  local cmd=$1 total=0 t0 t1
  for ((i = 0; i < RUNS; i++)); do
    rm -rf tree && cp -a tree.orig tree && sync
    t0=$(date +%s.%N)
    bash -c "$cmd" >/dev/null 2>&1
    t1=$(date +%s.%N)
    total=$(echo "$total + $t1 - $t0" | bc -l)
    find tree -type f -exec cat {} + | md5sum | cmp -s - expected.md5 || { echo "wrong output: $cmd" >&2; exit 1; }
  done
  echo "scale=4; $total / $RUNS" | bc -l
}
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

cores=$(nproc)
t_dos2unix=$(measure "find tree -type f -exec dos2unix -q {} +")
t_one=$(measure "$CLI -q -j1 --to=unix -r tree")
t_all=$(measure "$CLI -q --to=unix -r tree")

echo "${FILES} files of 600 bytes in ${FOLDERS} folders, DOS to Unix in place (mean of $RUNS runs, $cores cores):"
printf '  find -exec dos2unix -q {} +  %8.3f s\n' "$t_dos2unix"
printf '  quorvel-cli -j1 -r           %8.3f s   %sx faster than dos2unix\n' "$t_one" "$(ratio "$t_dos2unix" "$t_one")"
printf '  quorvel-cli -r (-j%s)         %8.3f s   %sx faster than dos2unix (target: 3 on 4+ cores)\n' \
  "$cores" "$t_all" "$(ratio "$t_dos2unix" "$t_all")"
