#!/usr/bin/env bash
# Installs the build into a scratch prefix whose name holds a space, then races with the
# installed rutmoor-sim against the installed data: no QZ_HOME, a fresh home, run from
# elsewhere, so nothing of the build folder can stand in. Checks the install manifest, the
# data search order, a moved prefix, a prefix nobody may write to, and a missing or cut
# archive.
#   install-test.sh <build dir> <bin dir below the prefix> <data dir below the prefix>
#                   <1 when the game itself is built, else 0>
set -uo pipefail
build=$1 bindir=$2 datadir=$3 with_game=$4
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
prefix="$scratch/my prefix"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs a program as a player would: a clean environment with a home of its own and the
# scratch directory as working directory (a sanitizer build keeps its settings). Output
# lands in $out, the status in $status.
run() {
  out=$(cd "$scratch/elsewhere" &&
        env -i PATH=/usr/bin:/bin HOME="$scratch/home" ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
            ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$@" 2>&1)
  status=$?
}

mkdir -p "$scratch/elsewhere" "$scratch/home"
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# The manifest lists every installed file, all of them under the prefix.
manifest="$build/install_manifest.txt"
while IFS= read -r path; do
  case "$path" in
    "$prefix"/*) ;;
    *) fail "installed outside the prefix: $path" ;;
  esac
  [ -f "$path" ] || fail "listed but not installed: $path"
done <"$manifest"
expected=(
  "$bindir/rutmoor-sim" "$bindir/rutmoor-server" "$datadir/zzzz.saf" "$datadir/LICENSE"
  share/man/man6/rutmoor-server.6.gz lib/systemd/system/rutmoor-server.service
  share/doc/rutmoor/server.conf.example
  share/applications/org.rutmoor.Rutmoor.desktop share/metainfo/org.rutmoor.Rutmoor.metainfo.xml
  share/icons/hicolor/48x48/apps/rutmoor.png share/icons/hicolor/256x256/apps/rutmoor.png
  share/man/man6/rutmoor.6.gz share/man/man6/rutmoor-sim.6.gz share/doc/rutmoor/copyright
)
[ "$with_game" = 1 ] && expected+=("$bindir/rutmoor")
for file in "${expected[@]}"; do
  grep -qxF "$prefix/$file" "$manifest" || fail "not installed: $file"
done
count=$(grep -c "" "$manifest")
found=$(find "$prefix" -type f | wc -l)
[ "$count" -eq "$found" ] || fail "the manifest lists $count files, the prefix holds $found"
# Nothing installed points back into the build folder.
for program in "$prefix/$bindir"/*; do
  if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$(basename "$program") searches the build folder for libraries"
  fi
done

sim="$prefix/$bindir/rutmoor-sim"
version=$(sed -n 's/^#define RUTMOOR_VERSION "\(.*\)".*/\1/p' "$build/generated/build_info.h")
run "$sim" --version
[ "$out" = "rutmoor-sim (Rutmoor) $version" ] || fail "rutmoor-sim --version said: $out"
run "$prefix/$bindir/rutmoor-server" --version
[ "$out" = "rutmoor-server (Rutmoor) $version" ] || fail "rutmoor-server --version said: $out"
# The service starts the installed server.
grep -qxF "ExecStart=$prefix/$bindir/rutmoor-server --config /etc/rutmoor/server.conf" \
  "$prefix/lib/systemd/system/rutmoor-server.service" ||
  fail "the service does not start the installed server"
if [ "$with_game" = 1 ]; then
  run "$prefix/$bindir/rutmoor" --version
  [ "$out" = "rutmoor (Rutmoor) $version" ] || fail "rutmoor --version said: $out"
fi

# A race with the installed data; the time limit ends it (status 1) with the standings.
race() { run "$@" --mode race --max-seconds 2; }
race "$sim"
if [ "$status" -ne 1 ] || ! grep -q "^Standings" <<<"$out"; then
  fail "race with the installed data (status $status):"; echo "$out"
fi
[ -f "$scratch/home/.local/share/Rutmoor/lastlog.txt" ] || fail "no log in the player's home"

# QZ_HOME comes before the installed data but does not hide it.
mkdir -p "$scratch/overlay"
race env QZ_HOME="$scratch/overlay" "$sim"
[ "$status" -eq 1 ] || { fail "race with an empty QZ_HOME (status $status):"; echo "$out"; }

# A moved prefix that nobody may write to still races, and nothing is written into it.
moved="$scratch/moved prefix"
mv "$prefix" "$moved"
chmod -R a-w "$moved"
touch "$scratch/stamp"
sleep 1
race "$moved/$bindir/rutmoor-sim"
[ "$status" -eq 1 ] || { fail "race from the moved read-only prefix (status $status):"; echo "$out"; }
written=$(find "$moved" -newer "$scratch/stamp")
[ -z "$written" ] || fail "the race wrote into the prefix: $written"
chmod -R u+w "$moved"

# A cut archive and a missing one: "Can't find game data" with the places looked in, the
# status for missing data, and no crash.
archive="$moved/$datadir/zzzz.saf"
truncate -s 2000000 "$archive"
race "$moved/$bindir/rutmoor-sim"
if [ "$status" -ne 3 ] || ! grep -q "Can't find game data" <<<"$out" ||
   ! grep -qF "$moved/$datadir/zzzz.saf: cut short" <<<"$out"; then
  fail "race with a cut archive (status $status):"; echo "$out"
fi
rm "$archive"
race "$moved/$bindir/rutmoor-sim"
if [ "$status" -ne 3 ] || ! grep -qF "$moved/$datadir/zzzz.saf: not there" <<<"$out"; then
  fail "race without the archive (status $status):"; echo "$out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "installed into '$prefix' ($count files) and raced from it"
