#!/usr/bin/env bash
# Runs the desktop entry, the AppStream metainfo, the manual pages and (where systemd-analyze
# is) the race server's system unit through their validators; any error or warning fails. Each page=program pair also checks that the page
# covers every option the program's --help lists (a race tool's too).
#   validate.sh <packaging source dir> <configured packaging dir> <application id>
#               [page=program ...]
set -uo pipefail
src=$1 out=$2 id=$3
shift 3
status=0

need() {
  if ! command -v "$1" >/dev/null; then
    echo "FAIL: $1 is missing (scripts/install-deps.sh installs it)"
    status=1
    return 1
  fi
}

if need desktop-file-validate; then
  report=$(desktop-file-validate "$src/$id.desktop" 2>&1)
  if [ $? -ne 0 ] || [ -n "$report" ]; then
    echo "FAIL: desktop-file-validate $id.desktop"; echo "$report"; status=1
  fi
fi

if need appstreamcli; then
  if ! report=$(appstreamcli validate --no-net "$out/$id.metainfo.xml" 2>&1); then
    echo "FAIL: appstreamcli validate --no-net $id.metainfo.xml"; echo "$report"; status=1
  fi
fi

if need man; then
  for page in "$out"/*.6; do
    # groff reports every problem on the error stream; the page itself goes nowhere.
    report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ $? -ne 0 ] || [ -n "$report" ]; then
      echo "FAIL: man --warnings -l $(basename "$page")"; echo "$report"; status=1
    fi
  done
fi

# The race server's unit, made for the build's own program, as systemd would load it.
unit="$out/check/rutmoor-server.service"
if [ -f "$unit" ] && command -v systemd-analyze >/dev/null; then
  if ! report=$(systemd-analyze verify --man=no "$unit" 2>&1) || [ -n "$report" ]; then
    echo "FAIL: systemd-analyze verify rutmoor-server.service"; echo "$report"; status=1
  fi
fi

for pair in "$@"; do
  page=${pair%%=*} program=${pair#*=}
  listed=$( { "$program" --help; "$program" --mode race --help; } 2>/dev/null |
            grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
  [ -n "$listed" ] || { echo "FAIL: $program --help lists no options"; status=1; }
  for option in $listed; do
    # The page writes every hyphen of an option as \-.
    if ! grep -qF -- "${option//-/\\-}" "$out/$page"; then
      echo "FAIL: $page does not mention $option"; status=1
    fi
  done
done

[ $status -eq 0 ] && echo "desktop entry, metainfo and manual pages are valid"
exit $status
