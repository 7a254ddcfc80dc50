#!/bin/bash
# The README's "Scaling out" examples run on a generated tree and stream and
# give what one quorvel-cli run with -j 1 gives. Exits 77 (skipped) for the
# GNU parallel examples when parallel is not installed.
# Usage: tests/scaling_out_test.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
export PATH="$BUILD:$PATH"  # the examples call quorvel-cli by name
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-scale-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME=$WORK PARALLEL=--will-cite  # parallel keeps its state in ~/.parallel
fail() { echo "scaling_out_test: $*" >&2; exit 1; }

# 600 files in 30 folders, CR LF text with colour codes, some names with
# spaces or a leading dash, and a binary file.
python3 - <<'PY'
import os
for d in range(30):
    os.makedirs(f"orig/dir {d}")
    for f in range(20):
        name = f"orig/dir {d}/" + ("-f" if f == 3 else "f") + (" x" if f % 5 == 0 else "") + f"{f}.txt"
        with open(name, "wb") as out:
            out.write(b"".join(b"\x1b[1mline\x1b[0m %d of %d/%d\r\n" % (i, d, f) for i in range(f + 1)))
with open("orig/dir 0/image.bin", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + bytes(200))
with open("huge.log", "wb") as out:
    for i in range(100000):
        out.write(b"\x1b[32m%08d\x1b[0m a log line that is converted line by line\r\n" % i)
PY

cp -a orig ref
quorvel-cli -q -j1 --to=unix --strip-colour -r ref
quorvel-cli -j1 --to=unix --strip-colour < huge.log > huge.ref
cmp -s ref/"dir 1"/f1.txt orig/"dir 1"/f1.txt && fail "the reference run changed nothing"

same_tree() { diff -r ref "$1" >/dev/null || fail "$2 differs from quorvel-cli -j 1"; }

# xargs -P: four processes, up to 100 files each.
cp -a orig tree && cd tree
find . -type f -print0 | xargs -0 -P 4 -n 100 quorvel-cli -q -j1 --to=unix --strip-colour --
cd .. && same_tree tree "xargs -0 -P" && rm -rf tree

if ! command -v parallel >/dev/null 2>&1; then
  echo "scaling_out_test: GNU parallel is not installed (apt-get install parallel); its examples are skipped"
  exit 77
fi

# parallel -X: as many files per run as the command line holds.
cp -a orig tree && cd tree
find . -type f -print0 | parallel -0 -X quorvel-cli -q -j1 --to=unix --strip-colour --
cd .. && same_tree tree "parallel -X" && rm -rf tree

# parallel --pipe: one huge stream cut at line ends, results kept in order.
parallel --pipe --block 1M -k quorvel-cli --to=unix --strip-colour < huge.log > huge.out
cmp -s huge.out huge.ref || fail "parallel --pipe differs from quorvel-cli -j 1"
echo "scaling_out_test: ok"
