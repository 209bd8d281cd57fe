#!/usr/bin/env bash
# The FastCGI workers' systemd unit (site/systemd/tavrix-fcgi.service):
# systemd-analyze finds nothing to say about it, and its ExecStart, run with
# its Environment and with the table and run folders moved to a temporary
# place, starts workers that serve the board on the unit's socket and send a
# failure's log line on the FastCGI error stream. Skipped (exit 77) where
# systemd-analyze is missing.
#
#   tests/site/systemd_unit.sh BUILD_DIR
set -euo pipefail

build_dir=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
unit="$here/site/systemd/tavrix-fcgi.service"

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed: skipped"
  exit 77
fi
# verify exits 0 even for keys it ignores; anything it prints is a fault.
if ! said=$(cd "$(dirname "$unit")" && systemd-analyze verify "./$(basename "$unit")" 2>&1) || [ -n "$said" ]; then
  echo "FAIL: systemd-analyze verify: $said"
  exit 1
fi

tmp=$(mktemp -d /tmp/tavrix-unit-XXXXXX)
cleanup() {
  [ -f "$tmp/run/spawn.pid" ] && kill -TERM $(cat "$tmp/run/spawn.pid") 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/table" "$tmp/run"
cp "$build_dir/Tavrix.exe" "$tmp/table/"
"$build_dir/gongdb" create --dir "$tmp/table" >/dev/null
"$build_dir/gongdb" seed 3 --dir "$tmp/table" >/dev/null

moved() { sed -e "s|/srv/tavrix/table|$tmp/table|g" -e "s|/run/tavrix|$tmp/run|g"; }
start=$(sed -n 's/^ExecStart=//p' "$unit" | moved)
environment=$(sed -n 's/^Environment=//p' "$unit")
(cd "$tmp/table" && env $environment $start) >/dev/null

ask() { # QUERY: the worker's answer on stdout, its error stream on stderr
  REQUEST_METHOD=GET QUERY_STRING=$1 SCRIPT_NAME=/board/Tavrix.exe \
    cgi-fcgi -bind -connect "$tmp/run/fcgi.sock"
}
list=$(ask action=GongList2 2>"$tmp/err")
grep -qF "<b>1/1&nbsp;page</b>" <<<"$list" || { echo "FAIL: the workers do not serve the list: $list"; exit 1; }
[ ! -s "$tmp/err" ] || { echo "FAIL: a served list logged: $(cat "$tmp/err")"; exit 1; }

mv "$tmp/table/Gong.dbf" "$tmp/table/Gong.dbf.away"
report=$(ask action=GongList2 2>"$tmp/err")
grep -qF "<p>An Error occured!</p>" <<<"$report" || { echo "FAIL: no error report: $report"; exit 1; }
expected="Tavrix: cannot open file: No such file or directory; file Gong.dbf; operation open; errno 2 (ENOENT)"
[ "$(cat "$tmp/err")" = "$expected" ] || { echo "FAIL: error stream: $(cat "$tmp/err")"; exit 1; }
echo "the unit verifies and its workers serve the board"
