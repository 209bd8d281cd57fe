#!/usr/bin/env bash
# Resident memory of the board over a 65,535-notice table (made with gongdb
# in a temporary folder):
#
# - a CGI process: its peak resident size (VmHWM, as wait4 reports it when
#   the process is reaped) for the list page, the view page, the front box
#   and the popup, beside the floor program (floor_cgi.c) writing as many
#   bytes; the median of several runs;
# - a FastCGI worker: one worker behind lighttpd (the site's own FastCGI
#   configuration) answers a long run of requests from wrk, a random mix of
#   every reading page (memory_load.lua); its VmRSS and VmHWM are read from
#   /proc after the first request and then after every chunk of requests
#   (a wrk run of a few seconds), until the requests are done.
#   The worker must not grow: the report gives the first, last and largest
#   samples and says whether the second half of the run went above the
#   largest VmRSS of the first half.
#
#   bench/memory.sh [--build-dir DIR] [--requests N] [--chunk SECONDS] [--notices N]
#                   [--cgi-runs N]
#
# --requests defaults to 1,000,000 (a minute or two at 10,000 to 20,000
# requests/s), in chunks of --chunk 5 seconds. Prints Markdown.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build-bench"
requests=1000000
chunk_s=5
notices=65535
cgi_runs=15
threads=2
connections=8
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --requests) requests=$2; shift 2 ;;
    --chunk) chunk_s=$2; shift 2 ;;
    --notices) notices=$2; shift 2 ;;
    --cgi-runs) cgi_runs=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "memory.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
for f in Tavrix.exe gongdb; do
  [ -x "$build_dir/$f" ] || { echo "memory.sh: $build_dir/$f is missing; build first" >&2; exit 1; }
done
export PATH="$PATH:/usr/sbin"
for tool in wrk curl lighttpd; do
  command -v "$tool" >/dev/null || { echo "memory.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
locale_name=ko_KR.UTF-8
work=$(mktemp -d /tmp/tavrix-memory-XXXXXX)
chmod 755 "$work"
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT

mkdir -p "$work/table" "$work/www" "$work/log" "$work/run"
cp -R "$here/site/www/." "$work/www/"
"$build_dir/gongdb" create --dir "$work/table" >/dev/null
LC_TIME=$locale_name "$build_dir/gongdb" seed "$notices" --dir "$work/table" >/dev/null
cp "$build_dir/Tavrix.exe" "$work/table/Tavrix.exe"
gcc -O2 -static -o "$work/floor_cgi" "$here/bench/floor_cgi.c"
gcc -O2 -static -o "$work/max_rss" "$here/bench/max_rss.c"

# The CGI processes: each page run --cgi-runs times as a web server runs it,
# then the floor with the page's size, each under max_rss (its VmHWM in KiB
# when it is reaped).
mid=$(((notices + 1) / 2))
midpage=$((((notices + 9) / 10 + 1) / 2))
cgi_table=$(python3 - "$work" "$cgi_runs" "$locale_name" \
  "GongList2 middle page|action=GongList2&page=$midpage" \
  "GongList2 page 1|action=GongList2&page=1" \
  "GongView2|action=GongView2&page=1&nyno=$mid" \
  "GongList1 (front box)|action=GongList1" \
  "GongView1 (popup)|action=GongView1&nyno=$mid" <<'PY'
import os, statistics, subprocess, sys

work, runs, locale_name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
table = os.path.join(work, "table")


def run(argv, env):
    out, result = os.path.join(work, "cgi.out"), os.path.join(work, "rss.txt")
    with open(out, "wb") as f:
        subprocess.run([os.path.join(work, "max_rss"), result] + argv, env=env, cwd=table,
                       stdin=subprocess.DEVNULL, stdout=f, check=True)
    rss, status = map(int, open(result).read().split())
    if status != 0:
        sys.exit(f"memory.sh: {argv[0]} exited with status {status}")
    return rss, open(out, "rb").read()


print("| page | bytes | Tavrix.exe VmHWM | floor VmHWM | difference |")
print("|---|--:|--:|--:|--:|")
for case in sys.argv[4:]:
    label, query = case.split("|", 1)
    env = {"PATH": "/usr/bin:/bin", "LC_TIME": locale_name, "LANG": locale_name, "GATEWAY_INTERFACE": "CGI/1.1",
           "REQUEST_METHOD": "GET", "QUERY_STRING": query, "SCRIPT_NAME": "/board/Tavrix.exe",
           "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "8080", "REMOTE_ADDR": "127.0.0.1"}
    board, floor, size = [], [], 0
    for _ in range(runs):
        rss, page = run([os.path.join(table, "Tavrix.exe")], env)
        if not page.startswith(b"Content-type: text/html") or b"An Error occured" in page:
            sys.exit(f"memory.sh: {label} wrote no page: {page[:300]!r}")
        board.append(rss)
        size = len(page)
        rss, page = run([os.path.join(work, "floor_cgi"), str(size)], env)
        if len(page) != size:
            sys.exit(f"memory.sh: the floor wrote {len(page)} bytes, not {size}")
        floor.append(rss)
    b, f = statistics.median(board), statistics.median(floor)
    print(f"| {label} | {size} | {b:.0f} KiB | {f:.0f} KiB | {b - f:+.0f} KiB |")
PY
)

# The FastCGI worker: lighttpd with a pool of one, so every request reaches it.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
sed -e "s|@DOCROOT@|$work/www|g" -e "s|@PORT@|$port|g" -e "s|@BIND@|127.0.0.1|g" -e "s|@LOGDIR@|$work/log|g" \
  -e "s|@RUNDIR@|$work/run|g" -e "s|@LOCALE@|$locale_name|g" -e "s|@TABLEDIR@|$work/table|g" -e "s|@WORKERS@|1|g" \
  "$here/site/lighttpd-fastcgi.conf.in" >"$work/run/lighttpd.conf"
lighttpd -tt -f "$work/run/lighttpd.conf" >/dev/null
setsid lighttpd -D -f "$work/run/lighttpd.conf" >"$work/log/lighttpd.out" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  curl -fs -o /dev/null "$base/board/Tavrix.exe?action=GongList2" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work"/log/* >&2; exit 1; }
  sleep 0.2
done
worker=
for pid in $(pgrep -P "$server_pid"); do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$work/table/Tavrix.exe" ] && worker=$pid
done
[ -n "$worker" ] || { echo "memory.sh: no FastCGI worker found under lighttpd" >&2; cat "$work"/log/* >&2; exit 1; }

# status_kib FIELD: a field of the worker's /proc status, in KiB.
status_kib() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$worker/status"; }

rows=("0 1 $(status_kib VmRSS) $(status_kib VmHWM) -")
done_requests=1
failed=no
i=0
while [ "$done_requests" -lt "$requests" ] || [ "$i" -lt 2 ]; do
  i=$((i + 1))
  out=$(wrk -t"$threads" -c"$connections" -d"${chunk_s}s" -s "$here/bench/memory_load.lua" "$base/board/Tavrix.exe" \
    -- "$notices")
  read -r ok bad < <(awk '/^answered/ { print $2, $3 }' <<<"$out")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  [ -n "${ok:-}" ] || { echo "memory.sh: wrk gave no count:" >&2; echo "$out" >&2; exit 1; }
  if [ "$bad" != 0 ]; then
    echo "memory.sh: chunk $i: $bad responses were not pages" >&2
    failed=yes
  fi
  kill -0 "$worker" 2>/dev/null || { echo "memory.sh: the worker $worker is gone" >&2; exit 1; }
  done_requests=$((done_requests + ok + bad))
  rows+=("$i $done_requests $(status_kib VmRSS) $(status_kib VmHWM) $rps")
done
samples=$i
stop_server

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "Resident memory at $notices notices, \`bench/memory.sh\`:"
echo
echo "- machine: $(nproc) cores, $cpu; $(date -u '+%Y-%m-%d %H:%M UTC'); load average at the start $load_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "A CGI process, peak resident size (VmHWM at exit, median of $cgi_runs runs):"
echo
echo "$cgi_table"
echo
echo "A FastCGI worker (the only one behind lighttpd) over $done_requests requests of every reading page"
echo "(wrk -t$threads -c$connections, random pages and notices), sampled after the first request and after every"
echo "${chunk_s}-second chunk ($samples chunks; at most 25 rows shown, the last always):"
echo
printf '%s\n' "${rows[@]}" | awk -v n="$samples" '
  { i = $1; req[i] = $2; rss[i] = $3; hwm[i] = $4; rate[i] = $5 }
  END {
    print "| sample | requests so far | VmRSS | VmHWM | requests/s of the chunk |"
    print "|--:|--:|--:|--:|--:|"
    step = int((n + 23) / 24)
    for (i = 0; i <= n; i++)
      if (i % step == 0 || i == n) printf "| %d | %d | %d KiB | %d KiB | %s |\n", i, req[i], rss[i], hwm[i], rate[i]
    half = int(n / 2)
    # The first half starts after the first chunk: the first requests map the
    # table and fill the buffers.
    first = rss[1]; max1 = 0; max2 = 0; max = 0
    for (i = 1; i <= n; i++) {
      if (i <= half && rss[i] > max1) max1 = rss[i]
      if (i > half && rss[i] > max2) max2 = rss[i]
      if (rss[i] > max) max = rss[i]
    }
    print ""
    printf "VmRSS after the first request %d KiB; after the first chunk %d KiB; at the end %d KiB; largest %d KiB; growth from the first chunk to the end %+d KiB.\n", rss[0], first, rss[n], max, rss[n] - first
    printf "Second half of the run above the first half'"'"'s largest VmRSS (%d KiB): %s (largest of the second half %d KiB).\n", max1, (max2 > max1 ? "**yes, it grows**" : "no, flat"), max2
  }'
[ "$failed" = no ]
