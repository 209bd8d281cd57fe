#!/usr/bin/env bash
# Hostile requests through a real web server in one of the board's modes:
#   tests/hostile/run.sh lighttpd|lighttpd-fastcgi BUILD_DIR
set -euo pipefail
mode=$1
build_dir=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/lib.sh"
opts=()
[ "$mode" = lighttpd-fastcgi ] && opts=(--fastcgi --workers 2)
data=$(mktemp -d /tmp/tavrix-hostile-XXXXXX)
chmod 755 "$data"
trap 'stop_board; rm -rf "$data"' EXIT
serve_board "$data" "$build_dir" "${opts[@]}" --notices 23
if [ "$mode" = lighttpd-fastcgi ]; then table="$data/table"; else table="$data/www/board"; fi
python3 "$here/tests/hostile/hostile_http.py" --port "$port" --table "$table" --gongdb "$build_dir/gongdb"
