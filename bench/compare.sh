#!/usr/bin/env bash
# Times the conversion job against public tools on the same generated input:
#   1. one 256 MiB file with DOS line ends converted in place to Unix line
#      ends, against `dos2unix` and against `cat file > copy`;
#   2. 20,000 small DOS files in a folder tree, against
#      `find ... -exec dos2unix {} +`.
# Usage: bench/compare.sh [BUILD_DIR]   (QUORVEL_BENCH_MIB, QUORVEL_BENCH_FILES
# change the sizes; QUORVEL_BENCH_DIR the scratch folder, default under /tmp)
set -euo pipefail
source "$(dirname "$0")/scratch_fs.sh"

BUILD=${1:-build}
DRIVER=$(cd "$BUILD" && pwd)/quorvel_convert
MIB=${QUORVEL_BENCH_MIB:-256}
FILES=${QUORVEL_BENCH_FILES:-20000}
RUNS=${QUORVEL_BENCH_RUNS:-3}
CLI=$(cd "$BUILD" && pwd)/quorvel-cli

[ -x "$DRIVER" ] || { echo "compare.sh: $DRIVER is not built" >&2; exit 1; }
command -v dos2unix >/dev/null || { echo "compare.sh: dos2unix is not installed" >&2; exit 1; }

WORK=$(mktemp -d "${QUORVEL_BENCH_DIR:-/tmp}/quorvel-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# The console program starts from its stored settings: give it fresh ones.
export QUORVEL_REGISTRY="$WORK/registry.reg"

echo "Generating ${MIB} MiB of DOS text and ${FILES} small files in $WORK"
# `yes` ends by SIGPIPE when head has enough.
{ yes $'The quick brown fox jumps over the lazy dog, 0123456789 and some more text\r' || true; } |
  head -c $((MIB * 1024 * 1024)) > big.orig
[ "$(stat -c %s big.orig)" = $((MIB * 1024 * 1024)) ] || { echo "compare.sh: could not generate input" >&2; exit 1; }
mkdir tree.orig
per_dir=500
for ((d = 0; d * per_dir < FILES; d++)); do
  mkdir -p "tree.orig/d$((d / 10))/s$d"
done
python3 - "$FILES" "$per_dir" <<'PY'
import sys
files, per_dir = int(sys.argv[1]), int(sys.argv[2])
body = b"".join(b"line %d of a small file, with DOS line ends\r\n" % i for i in range(12))
for i in range(files):
    d = i // per_dir
    with open(f"tree.orig/d{d // 10}/s{d}/f{i}.txt", "wb") as f:
        f.write(body)
PY
sync

# mean seconds of a command; `prepare` runs before every timed run.
have_hyperfine=0
command -v hyperfine >/dev/null && have_hyperfine=1
measure() {
  local name=$1 prepare=$2 cmd=$3
  if [ "$have_hyperfine" = 1 ]; then
    hyperfine --style none --runs "$RUNS" --warmup 1 --prepare "$prepare" \
      --export-json "$name.json" "$cmd" >/dev/null 2>&1 || { echo "failed: $cmd" >&2; exit 1; }
    python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' "$name.json"
  else
    local total=0 t0 t1
    for ((i = 0; i < RUNS; i++)); do
      bash -c "$prepare"
      t0=$(date +%s.%N)
      bash -c "$cmd" >/dev/null 2>&1
      t1=$(date +%s.%N)
      total=$(echo "$total + $t1 - $t0" | bc -l)
    done
    echo "scale=4; $total / $RUNS" | bc -l
  fi
}
# Runs `a` and `b` in turn `pairs` times, each after `prepare`; prints the
# median seconds of a, of b, and the median of the ratios a/b of the pairs.
paired() {
  local prepare=$1 a=$2 b=$3 pairs=$4 t0 t1 ta tb line=""
  for ((i = 0; i < pairs; i++)); do
    bash -c "$prepare"; t0=$(date +%s.%N); bash -c "$a" >/dev/null 2>&1; t1=$(date +%s.%N)
    ta=$(echo "$t1 - $t0" | bc -l)
    bash -c "$prepare"; t0=$(date +%s.%N); bash -c "$b" >/dev/null 2>&1; t1=$(date +%s.%N)
    tb=$(echo "$t1 - $t0" | bc -l)
    line+=" $ta:$tb"
  done
  python3 - $line <<'PY'
import statistics, sys
pairs = [tuple(map(float, p.split(":"))) for p in sys.argv[1:]]
print("%.4f %.4f %.2f" % (statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs),
                          statistics.median(a / b for a, b in pairs)))
PY
}
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

# Every run starts from the DOS original, hot in the page cache, with nothing
# left to write out; cat writes a new file.
prep_big='cp big.orig big.txt && rm -f copy.txt && sync'
t_quorvel=$(measure quorvel "$prep_big" "$DRIVER big.txt")
cmp -s big.txt <(tr -d '\r' < big.orig) || { echo "compare.sh: wrong output" >&2; exit 1; }
t_cli=
if [ -x "$CLI" ]; then
  t_cli=$(measure cli "$prep_big" "$CLI --settings -LFDU -T- -I- big.txt -G")
  cmp -s big.txt <(tr -d '\r' < big.orig) || { echo "compare.sh: wrong output of quorvel-cli" >&2; exit 1; }
fi
t_dos2unix=$(measure dos2unix "$prep_big" "dos2unix -q big.txt")
t_cat=$(measure cat "$prep_big" "cat big.txt > copy.txt")
t_catsync=$(measure catsync "$prep_big" "cat big.txt > copy.txt && sync copy.txt")

prep_tree='rm -rf tree && cp -a tree.orig tree && sync'
t_tree_quorvel=$(measure tree_quorvel "$prep_tree" "$DRIVER -r 'tree/*.txt'")
t_tree_cli=
[ -z "$t_cli" ] || t_tree_cli=$(measure tree_cli "$prep_tree" "$CLI --settings -LFDU -T- -I+ 'tree/*.txt' -G")
t_tree_dos2unix=$(measure tree_dos2unix "$prep_tree" "find tree -type f -name '*.txt' -exec dos2unix -q {} +")

echo
echo "One ${MIB} MiB file, DOS to Unix line ends, in place (mean of $RUNS runs):"
printf '  quorvel_convert   %8.3f s\n' "$t_quorvel"
printf '  dos2unix          %8.3f s   quorvel is %sx faster (target: at least 5)\n' "$t_dos2unix" "$(ratio "$t_dos2unix" "$t_quorvel")"
printf '  cat file > copy   %8.3f s   quorvel takes %sx its time (target: at most 3)\n' "$t_cat" "$(ratio "$t_quorvel" "$t_cat")"
printf '  cat + sync copy   %8.3f s   quorvel takes %sx its time (cat with the sync quorvel does)\n' "$t_catsync" "$(ratio "$t_quorvel" "$t_catsync")"
if [ -n "$t_cli" ]; then
  printf '  quorvel-cli       %8.3f s   %sx faster than dos2unix, %sx the time of cat\n' "$t_cli" \
    "$(ratio "$t_dos2unix" "$t_cli")" "$(ratio "$t_cli" "$t_cat")"
fi
echo "${FILES} small files in a tree ($(describe_fs .)):"
printf '  quorvel_convert -r        %8.3f s\n' "$t_tree_quorvel"
printf '  find -exec dos2unix {} +  %8.3f s   quorvel is %sx faster (target: above 1)\n' "$t_tree_dos2unix" "$(ratio "$t_tree_dos2unix" "$t_tree_quorvel")"
if [ -n "$t_tree_cli" ]; then
  printf '  quorvel-cli -I+           %8.3f s   %sx faster than find + dos2unix\n' "$t_tree_cli" \
    "$(ratio "$t_tree_dos2unix" "$t_tree_cli")"
fi

# The goals of the speed work, each figure next to its goal. The console's
# stateless interface runs every conversion here; the in-process figures are
# quorvel_bench's (all sixteen filters, every single filter, FromDOS).
if [ -x "$CLI" ]; then
  ALL_CONVERSIONS=(--to=dos --case=upper --codepage=ansi-to-oem --drawing --tabs=8 --strip-colour --strip-binary
    --strip-trailing --strip-leading --strip-blank-lines --strip-tags --backspaces=apply --replace=the=a --prefix='>')
  all_cmd="$CLI -q $(printf '%q ' "${ALL_CONVERSIONS[@]}") big.txt"
  t_all=$(measure all "$prep_big" "$all_cmd")
  t_dd=$(measure dd "$prep_big" "dd if=big.txt of=copy.txt bs=1M conv=fdatasync status=none")
  # Standard input against cat: the two take turns, pair after pair, and the
  # median of the pairs' ratios is the figure. The page cache and the
  # writeback of earlier runs move both times by more than their gap, so
  # means of runs made apart said from 1.3x to 3.5x on one machine.
  read -r t_stdin t_cat_again r_stdin < <(paired "$prep_big" "$CLI --to=unix < big.txt > copy.txt" \
    "cat big.txt > copy.txt" "${QUORVEL_BENCH_PAIRS:-9}")
  # A named file's result to standard output (-O), redirected to a file.
  read -r t_named t_cat_named r_named < <(paired "$prep_big" "$CLI -q -O --to=unix big.txt > copy.txt" \
    "cat big.txt > copy.txt" "${QUORVEL_BENCH_PAIRS:-9}")
  bash -c "$prep_big" && "$CLI" -q -O --to=unix big.txt > copy.txt
  tr -d '\r' < big.orig | cmp -s - copy.txt || { echo "compare.sh: wrong output of quorvel-cli -O" >&2; exit 1; }
  bash -c "$prep_big" && "$CLI" --to=unix < big.txt > copy.txt
  tr -d '\r' < big.orig | cmp -s - copy.txt || { echo "compare.sh: wrong output of quorvel-cli from standard input" >&2; exit 1; }
  echo "Goals, one ${MIB} MiB file:"
  printf '  every conversion in place   %8.3f s   %sx the time of dd conv=fdatasync (%8.3f s; goal at most 1.5)\n' \
    "$t_all" "$(ratio "$t_all" "$t_dd")" "$t_dd"
  printf '  DOS to Unix, stdin to file  %8.3f s   %sx the time of cat to a file (%8.3f s; median of %s pairs; goal at most 1.3)\n' \
    "$t_stdin" "$r_stdin" "$t_cat_again" "${QUORVEL_BENCH_PAIRS:-9}"
  printf '  DOS to Unix, -O to file     %8.3f s   %sx the time of cat to a file (%8.3f s; median of %s pairs; goal at most 1.5)\n' \
    "$t_named" "$r_named" "$t_cat_named" "${QUORVEL_BENCH_PAIRS:-9}"

  # Peak memory (the largest resident set) on a huge file and on many files.
  HUGE_MIB=${QUORVEL_BENCH_HUGE_MIB:-1024}
  MANY=${QUORVEL_BENCH_MANY:-200000}
  peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
  if [ -x /usr/bin/time ]; then
    { yes $'a line of a huge file, with DOS line ends\r' || true; } | head -c $((HUGE_MIB * 1024 * 1024)) > huge.txt
    kib=$(peak_kib "$CLI" -q --to=unix huge.txt)
    rm -f huge.txt
    printf '  peak memory, one %s MiB file in place   %6s MiB (goal under 64)\n' "$HUGE_MIB" "$((kib / 1024))"
    python3 - "$MANY" <<'PY'
import os, sys
n = int(sys.argv[1])
for i in range(n):
    d = f"many/d{i // 1000}"
    if i % 1000 == 0:
        os.makedirs(d)
    with open(f"{d}/f{i}.txt", "wb") as f:
        f.write(b"a small file\r\n" * 40)
PY
    kib=$(peak_kib "$CLI" -q --to=unix -r many)
    rm -rf many
    printf '  peak memory, %s small files           %6s MiB (goal under 128)\n' "$MANY" "$((kib / 1024))"
  fi
fi
