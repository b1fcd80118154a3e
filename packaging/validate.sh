#!/usr/bin/env bash
# Runs the desktop entry, the AppStream metainfo and the manual pages through their
# validators; any error or warning fails.
#   validate.sh <packaging source dir> <configured packaging dir> <application id>
set -uo pipefail
src=$1 out=$2 id=$3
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

[ $status -eq 0 ] && echo "desktop entry, metainfo and manual pages are valid"
exit $status
