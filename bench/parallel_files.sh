#!/usr/bin/env bash
# Times quorvel-cli over many small files, one at a time and several at once,
# against `find ... -exec dos2unix -q {} +`: 20,000 DOS files of 600 bytes in
# 200 folders, converted in place to Unix line ends, recursively.
# Usage: bench/parallel_files.sh [BUILD_DIR]   (QUORVEL_BENCH_FILES changes
# the number of files, QUORVEL_BENCH_RUNS the rounds (default 5), QUORVEL_BENCH_DIR the
# scratch folder, default under /tmp)
set -euo pipefail
source "$(dirname "$0")/scratch_fs.sh"

BUILD=${1:-build}
CLI=$(cd "$BUILD" && pwd)/quorvel-cli
FILES=${QUORVEL_BENCH_FILES:-20000}
RUNS=${QUORVEL_BENCH_RUNS:-5}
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

# Wall seconds of one run of `cmd` on a fresh copy of the tree (hot in the
# page cache); checks that the result is right.
once() {
  local cmd=$1 t0 t1
  rm -rf tree && cp -a tree.orig tree && sync
  t0=$(date +%s.%N)
  bash -c "$cmd" >/dev/null 2>&1
  t1=$(date +%s.%N)
  find tree -type f -exec cat {} + | md5sum | cmp -s - expected.md5 || { echo "wrong output: $cmd" >&2; exit 1; }
  echo "$t1 - $t0" | bc -l
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

# The three commands take turns, round after round, so that a machine whose
# speed drifts (or a file system that slows down after many removals) treats
# them alike; the medians are compared.
cores=$(nproc)
peer="find tree -type f -exec dos2unix -q {} +"
one="$CLI -q -j1 --to=unix -r tree"
all="$CLI -q --to=unix -r tree"
d_times="" o_times="" a_times=""
for ((r = 0; r < RUNS; r++)); do
  d_times+=" $(once "$peer")"
  o_times+=" $(once "$one")"
  a_times+=" $(once "$all")"
done
t_dos2unix=$(echo "$d_times" | median)
t_one=$(echo "$o_times" | median)
t_all=$(echo "$a_times" | median)

echo "${FILES} files of 600 bytes in ${FOLDERS} folders, DOS to Unix in place (median of $RUNS interleaved runs, $cores cores, $(describe_fs .)):"
printf '  find -exec dos2unix -q {} +  %8.3f s\n' "$t_dos2unix"
printf '  quorvel-cli -j1 -r           %8.3f s   %sx faster than dos2unix\n' "$t_one" "$(ratio "$t_dos2unix" "$t_one")"
printf '  quorvel-cli -r (-j%s)         %8.3f s   %sx faster than dos2unix (target: 3 on 4+ cores)\n' \
  "$cores" "$t_all" "$(ratio "$t_dos2unix" "$t_all")"
case "$(describe_fs .)" in
  *discard*) echo "  (here the device is told of each replaced file's freed blocks, one file at a time, and both programs wait for it; QUORVEL_BENCH_DIR may name a folder elsewhere: bench/scratch_fs.sh)" ;;
esac
