#!/usr/bin/env bash
# Installs what is missing, builds the suite, prepares a database directory
# and starts the suite from its start-up program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

bin=$PWD/build/bin
export MOXDB=${MOXDB:-$PWD/db}
mkdir -p "$MOXDB"
# The database directory starts with the shipped table schemas.
for scm in "$bin"/MOXDB_?.scm; do
  [ -e "$scm" ] || continue
  [ -e "$MOXDB/$(basename "$scm")" ] || cp "$scm" "$MOXDB/"
done

if [ -x "$bin/moxboot" ]; then
  exec "$bin/moxboot" "$@"
fi
echo "Built into $bin; the database directory is $MOXDB."
echo "Programs there now:"
found=0
for p in moxboot moxintro moxmenu gamebank bookbank piecepad moxsolve GAMETOOL PROBTOOL BOOKTOOL TXTCONV kifconv TBLINFO; do
  if [ -x "$bin/$p" ]; then echo "  $p"; found=1; fi
done
[ "$found" = 1 ] || echo "  (none yet: the start-up programs are still to come)"
