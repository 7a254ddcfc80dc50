#!/bin/sh
# make install's rules staged into a scratch DESTDIR: every file is where the
# programs look for it, the installed quorvel-cli runs, and the bash
# completion offers every long option of --help.
# Usage: tests/install_test.sh BUILD_DIR SOURCE_DIR
set -eu
BUILD=$1
SOURCE=$2
STAGE=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install-XXXXXX")
trap 'rm -rf "$STAGE"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /opt/qv >"$STAGE.log" 2>&1 || { cat "$STAGE.log"; fail "cmake --install failed"; }
rm -f "$STAGE.log"
ROOT=$STAGE/opt/qv
for f in bin/quorvel-cli share/man/man1/quorvel-cli.1 share/bash-completion/completions/quorvel-cli \
         share/quorvel/ReadMe.Txt share/quorvel/WhatsNew.Txt share/quorvel/Licence.Txt share/quorvel/Products.Txt; do
  [ -f "$ROOT/$f" ] || fail "$f is not installed"
done
[ -x "$ROOT/bin/quorvel-cli" ] || fail "bin/quorvel-cli is not executable"
if [ -x "$BUILD/quorvel" ]; then
  [ -x "$ROOT/bin/quorvel" ] || fail "bin/quorvel (the window) is not installed"
fi
# Nothing lands outside DESTDIR's prefix.
[ "$(ls "$STAGE")" = opt ] || fail "files outside the prefix: $(ls "$STAGE")"

[ "$("$ROOT/bin/quorvel-cli" --version)" = "Quorvel v2.2" ] || fail "the installed quorvel-cli does not run --version"
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$ROOT/share/man/man1/quorvel-cli.1" 2>/dev/null | grep -q -- "--to" || fail "the man page does not render"
fi

# The completion knows every long option the program takes.
options=$("$ROOT/bin/quorvel-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
for o in $options; do
  grep -q -- "$o[= \"]" "$ROOT/share/bash-completion/completions/quorvel-cli" ||
    grep -q -- "$o\$" "$ROOT/share/bash-completion/completions/quorvel-cli" || fail "the completion lacks $o"
done
if command -v bash >/dev/null 2>&1; then
  got=$(bash -c '. "$1"; COMP_WORDS=(quorvel-cli --case = ti); COMP_CWORD=3; _quorvel_cli; echo "${COMPREPLY[*]}"' \
        sh "$ROOT/share/bash-completion/completions/quorvel-cli")
  [ "$got" = title ] || fail "completing --case=ti gave '$got'"
  # A word after an option whose value needs '=' (--tabs=4), or after "--",
  # is a file; short options are offered too.
  complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvel_cli; echo "${COMPREPLY[*]}"' \
      sh "$ROOT/share/bash-completion/completions/quorvel-cli" "$@"
  }
  got=$(cd "$ROOT/bin" && complete_words quorvel-cli --tabs quorvel-c)
  [ "$got" = quorvel-cli ] || fail "completing a file after --tabs gave '$got'"
  got=$(complete_words quorvel-cli -- --to)
  [ -z "$got" ] || fail "completing after -- gave '$got'"
  got=$(complete_words quorvel-cli -r)
  [ "$got" = -r ] || fail "completing -r gave '$got'"
fi
echo "install_test: ok"
