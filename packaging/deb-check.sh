#!/usr/bin/env bash
# Builds the Debian package from a finished build, lints it, installs it with apt, tries the
# installed game, removes it again and checks that nothing of it is left. Needs root (apt);
# slow enough (half a minute) to stay out of the test suite.
#   packaging/deb-check.sh [build dir]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack --config CPackConfig.cmake) || { echo "FAIL: cpack"; exit 1; }
deb=$(ls "$build"/package/rutmoor_*_*.deb)
echo "== $deb"
dpkg-deb --field "$deb"

echo "== lintian"
lint=$(lintian --display-info "$deb" 2>&1 | grep -v "running with root privileges")
echo "${lint:-(nothing to report)}"
grep -qE "^[EW]: " <<<"$lint" && fail "lintian reports errors or warnings"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is not installed"
  exit $((failures > 0))
fi
echo "== apt install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null || fail "apt install"
owned=$(dpkg -L rutmoor)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export PATH="$PATH:/usr/games"
echo "\$ rutmoor --version"; rutmoor --version || fail "rutmoor --version"
echo "\$ rutmoor-sim --version"; rutmoor-sim --version || fail "rutmoor-sim --version"
echo "\$ man -w rutmoor rutmoor-sim"; man -w rutmoor rutmoor-sim || fail "man pages"
echo "\$ desktop entry"; ls /usr/share/applications/org.rutmoor.Rutmoor.desktop || fail "desktop entry"
echo "\$ rutmoor-sim --mode race --max-seconds 2 (fresh home, no QZ_HOME)"
out=$(cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" /usr/games/rutmoor-sim --mode race --max-seconds 2 2>&1)
status=$?
head -4 <<<"$out"
[ "$status" -eq 1 ] && grep -q "^Standings" <<<"$out" || fail "race from the package (status $status)"

# The game from its installed path on a virtual screen: a picture of what it shows.
if command -v xvfb-run >/dev/null && command -v import >/dev/null; then
  shot="$build/package/installed-game.png"
  rm -f "$shot"
  echo "\$ /usr/games/rutmoor under Xvfb -> $shot"
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    cd '$home' && env HOME='$home' SDL_VIDEODRIVER=x11 /usr/games/rutmoor --nosound &
    sleep 10; import -window root '$shot'; kill %1; wait" >"$home/game.log" 2>&1
  spread=$(convert "$shot" -format "%[fx:standard_deviation]" info: 2>/dev/null)
  if [ -z "$spread" ] || awk "BEGIN { exit !($spread < 0.02) }"; then
    fail "the installed game showed nothing"; cat "$home/game.log"
  fi
fi

echo "== apt purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q rutmoor >/dev/null || fail "apt purge"
left=0
while IFS= read -r path; do
  # Directories every package shares (/usr/share/man/man6, ...) stay; the package's own go.
  if [ -f "$path" ] || [ -L "$path" ]; then
    fail "left behind: $path"; left=1
  fi
done <<<"$owned"
for dir in /usr/share/games/rutmoor /usr/share/doc/rutmoor; do
  [ -e "$dir" ] && { fail "left behind: $dir"; left=1; }
done
dpkg -s rutmoor >/dev/null 2>&1 && fail "dpkg still knows the package"
[ "$left" -eq 0 ] && echo "removed; none of its $(grep -c "" <<<"$owned") paths' files remain"

[ "$failures" -eq 0 ] && echo "the package is sound" || echo "$failures failures"
exit $((failures > 0))
