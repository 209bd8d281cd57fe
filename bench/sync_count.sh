#!/usr/bin/env bash
# How many times one CGI save waits for the disk: the fdatasync and fsync
# calls (counted by strace -c, following every process, with the other
# system calls that wait for the disk beside them) of a new notice, an
# edit of it and its deletion, each a single Tavrix.exe run as a web server
# starts it, over fresh tables of 10 and of 65,535 notices made with gongdb
# in a temporary folder. Every run must write a page and change the table as
# asked (one notice more, the edited title, one notice fewer), or the script
# fails. Prints one Markdown table; a new notice and an edit must each take
# 3 calls or fewer.
#
#   bench/sync_count.sh [--build-dir DIR] [--sizes "10 65535"]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build-bench"
sizes="10 65535"
limit=3
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "sync_count.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for f in Tavrix.exe gongdb; do
  [ -x "$build_dir/$f" ] || { echo "sync_count.sh: $build_dir/$f is missing; build first" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "sync_count.sh: strace is missing (apt-get install strace)" >&2; exit 1; }

work=$(mktemp -d /tmp/tavrix-sync-count-XXXXXX)
trap 'rm -rf "$work"' EXIT
locale_name=ko_KR.UTF-8

# post DIR BODY: one CGI POST under strace; prints the fdatasync and fsync
# counts and that of the other ways to wait for the disk (sync_file_range,
# syncfs, sync, msync). The page goes to $work/page.
post() {
  local dir=$1 body=$2
  (cd "$dir" && printf '%s' "$body" |
    env -i PATH=/usr/bin:/bin LC_TIME=$locale_name LANG=$locale_name GATEWAY_INTERFACE=CGI/1.1 \
      SERVER_SOFTWARE=lighttpd SERVER_NAME=127.0.0.1 SERVER_PORT=8080 SERVER_PROTOCOL=HTTP/1.1 \
      REMOTE_ADDR=127.0.0.1 HTTP_HOST=127.0.0.1:8080 SCRIPT_NAME=/board/Tavrix.exe \
      SCRIPT_FILENAME="$dir/Tavrix.exe" DOCUMENT_ROOT="$dir" REQUEST_METHOD=POST QUERY_STRING= \
      CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#body} \
      strace -f -c -o "$work/strace.txt" -e trace=fdatasync,fsync,sync_file_range,syncfs,sync,msync ./Tavrix.exe >"$work/page")
  head -c 100 "$work/page" | grep -q '^Content-type: text/html' ||
    { echo "sync_count.sh: no page for $body:" >&2; head -c 400 "$work/page" >&2; exit 1; }
  # strace -c: "% time  seconds  usecs/call  calls  [errors]  syscall"
  awk '$NF == "fdatasync" { d = $4 } $NF == "fsync" { s = $4 }
       $NF ~ /^(sync_file_range|syncfs|sync|msync)$/ { o += $4 } END { print d + 0, s + 0, o + 0 }' "$work/strace.txt"
}

live() { "$build_dir/gongdb" list --dir "$1" | tail -1 | tr -dc 0-9; }

printf '| save | notices | fdatasync | fsync | other syncs | total | at most %d? |\n|---|--:|--:|--:|--:|--:|---|\n' "$limit"
failed=no
for size in $sizes; do
  dir="$work/t$size"
  mkdir -p "$dir"
  "$build_dir/gongdb" create --dir "$dir" >/dev/null
  LC_TIME=$locale_name "$build_dir/gongdb" seed "$size" --dir "$dir" >/dev/null
  cp "$build_dir/Tavrix.exe" "$dir/"
  new=$((size + 1))
  rows=(
    "new notice|action=GongWrite_Ok2&job=New&nyno=&page=&title=sync+count&bigo=one+save&password=1827364|$((size + 1))"
    "edit|action=GongWrite_Ok2&job=Edit&nyno=$new&page=1&title=sync+edited&bigo=two&password=1827364|$((size + 1))"
    "deletion|action=GongDelOk2&page=1&nyno=$new&pwd=3081726|$size"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r label body expect <<<"$row"
    read -r fdatasync fsync other < <(post "$dir" "$body")
    got=$(live "$dir")
    [ "$got" = "$expect" ] ||
      { echo "sync_count.sh: after the $label at $size notices the table has $got live notices, not $expect" >&2; exit 1; }
    if [ "$label" = edit ]; then
      "$build_dir/gongdb" list --dir "$dir" >"$work/list"
      head -3 "$work/list" | grep -q 'sync edited' ||
        { echo "sync_count.sh: the edit at $size notices did not change the title" >&2; exit 1; }
    fi
    total=$((fdatasync + fsync + other))
    verdict=
    if [ "$label" != deletion ]; then
      verdict=yes
      [ "$total" -le "$limit" ] || { verdict=**no**; failed=yes; }
    fi
    printf '| %s | %s | %d | %d | %d | %d | %s |\n' "$label" "$size" "$fdatasync" "$fsync" "$other" "$total" "$verdict"
  done
done
echo
echo "(one Tavrix.exe process per save, under strace -f -c; other syncs: sync_file_range, syncfs, sync"
echo " and msync; the deletion is shown for comparison)"
[ "$failed" = no ]
