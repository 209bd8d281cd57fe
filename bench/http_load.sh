#!/usr/bin/env bash
# The board's FastCGI pages against their ceiling, through lighttpd and
# through nginx, measured with wrk. The ceiling is a static C FastCGI worker
# (floor_fcgi.c) that answers with a page of the same size and does nothing
# else: what the web server and the FastCGI protocol cost per request.
#
# For each server the script starts ONE server that serves both the board's
# workers (Tavrix.exe over a 65,535-notice table) and as many ceiling
# workers, with the site's own configuration (site/*.conf.in) plus a
# location for the ceiling; lighttpd spawns both pools itself, nginx gets
# them from spawn-fcgi. Then it runs rounds; in each round the list page (a
# middle page), the ceiling at the list page's size, the view page (a notice
# in the middle) and the ceiling at the view page's size are measured back
# to back (a short warm-up, then the measured run; odd rounds begin with the
# board, even rounds with the ceiling). A round's ratio is the board's
# requests/s over the ceiling's in that round, so both share the machine's
# load; the script reports the median of the rounds' ratios per page and
# server, and the rounds' own figures. The target is 0.85 or more. Compare
# ratios from one run, never absolute figures from different runs. Prints
# Markdown.
#
# With --against OTHER_BUILD_DIR the reference pool runs that build's
# Tavrix.exe over a copy of the same table instead of the ceiling worker:
# two builds of the board side by side, the ratio being this build's
# requests/s over the other's (for judging a change under the same noise).
#
#   bench/http_load.sh [--build-dir DIR] [--servers "lighttpd nginx"] [--rounds N]
#                      [--duration S] [--warmup S] [--connections N] [--threads N]
#                      [--workers N] [--notices N] [--against DIR]
#
# Every response is checked (wrk_check.lua): status 200 and the size of the
# page fetched with curl just before; any other response fails the script.
# The servers listen on free ports of 127.0.0.1 and keep their data in a
# temporary folder; they are stopped when the script ends.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib.sh"
build_dir="$here/build-bench"
servers="lighttpd nginx"
rounds=5
duration=5
warmup=1
connections=8
threads=2
workers=4
notices=65535
target=0.85
against=
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --servers) servers=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --notices) notices=$2; shift 2 ;;
    --against) against=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,34p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "http_load.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)
for f in Tavrix.exe gongdb; do
  [ -x "$build_dir/$f" ] || { echo "http_load.sh: $build_dir/$f is missing; build first" >&2; exit 1; }
done
for tool in wrk curl $servers; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "http_load.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
case " $servers " in *" nginx "*) command -v spawn-fcgi >/dev/null ||
  { echo "http_load.sh: spawn-fcgi is missing (apt-get install spawn-fcgi)" >&2; exit 1; } ;; esac
export PATH="$PATH:/usr/sbin"

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
locale_name=ko_KR.UTF-8
work=$(mktemp -d /tmp/tavrix-http-load-XXXXXX)
chmod 755 "$work"
server_pid=
spawned=()
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
  local pid
  for pid in "${spawned[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  spawned=()
}
trap 'stop_server; rm -rf "$work"' EXIT

# The table (once, for both servers), the board's worker beside it, and the
# ceiling worker.
mkdir -p "$work/table" "$work/ceiling" "$work/www" "$work/log" "$work/run"
cp -R "$here/site/www/." "$work/www/"
"$build_dir/gongdb" create --dir "$work/table" >/dev/null
LC_TIME=$locale_name "$build_dir/gongdb" seed "$notices" --dir "$work/table" >/dev/null
cp "$build_dir/Tavrix.exe" "$work/table/Tavrix.exe"
if [ -n "$against" ]; then
  # The other build works on a table of its own, copied before either
  # counted a view, and is asked the board's own questions.
  [ -x "$against/Tavrix.exe" ] || { echo "http_load.sh: $against/Tavrix.exe is missing" >&2; exit 1; }
  cp "$work"/table/Gong* "$work/ceiling/"
  cp "$against/Tavrix.exe" "$work/ceiling/Tavrix.exe"
  ref_program="$work/ceiling/Tavrix.exe"
  ref_name="other build"
  ref_view_slack=1
else
  gcc -O2 -static -o "$work/ceiling/floor_fcgi" "$here/bench/floor_fcgi.c" -lfcgi 2>"$work/log/floor-fcgi.txt" ||
    { cat "$work/log/floor-fcgi.txt" >&2; exit 1; }
  ref_program="$work/ceiling/floor_fcgi"
  ref_name="ceiling"
  ref_view_slack=0
fi


# fill TEMPLATE OUT: the site's configuration with this run's values.
fill() {
  sed -e "s|@DOCROOT@|$work/www|g" -e "s|@PORT@|$port|g" -e "s|@BIND@|127.0.0.1|g" \
    -e "s|@LOGDIR@|$work/log|g" -e "s|@RUNDIR@|$work/run|g" -e "s|@LOCALE@|$locale_name|g" \
    -e "s|@USER@|$(id -un)|g" -e "s|@GROUP@|$(id -gn)|g" -e "s|@TABLEDIR@|$work/table|g" \
    -e "s|@WORKERS@|$workers|g" "$1" >"$2"
}

# start_server NAME: one server with both pools on a free port; sets $base.
start_server() {
  local name=$1
  port=$(free_port)
  base="http://127.0.0.1:$port"
  rm -f "$work"/run/*.sock "$work"/run/*.pid
  case "$name" in
    lighttpd)
      fill "$here/site/lighttpd-fastcgi.conf.in" "$work/run/lighttpd.conf"
      cat >>"$work/run/lighttpd.conf" <<CONF

# The ceiling: a worker that only writes a page of the size asked for.
\$HTTP["url"] =~ "^/ceiling\.fcgi\$" {
  fastcgi.server = ("" => ((
    "socket" => "$work/run/ceiling.sock",
    "bin-path" => "$ref_program",
    "max-procs" => $workers,
    "check-local" => "disable",
  )))
}
CONF
      lighttpd -tt -f "$work/run/lighttpd.conf" >/dev/null
      setsid lighttpd -D -f "$work/run/lighttpd.conf" >"$work/log/lighttpd.out" 2>&1 &
      server_pid=$!
      ;;
    nginx)
      LC_TIME=$locale_name LANG=$locale_name spawn-fcgi -s "$work/run/tavrix-spawn.sock" -M 0666 -F "$workers" \
        -d "$work/table" -P "$work/run/spawn.pid" -- "$work/table/Tavrix.exe" >/dev/null
      spawn-fcgi -s "$work/run/ceiling.sock" -M 0666 -F "$workers" -d "$work/ceiling" -P "$work/run/ceiling.pid" \
        -- "$ref_program" >/dev/null
      # spawn-fcgi writes its pid files without a last line feed.
      mapfile -t spawned < <(awk 1 "$work/run/spawn.pid" "$work/run/ceiling.pid")
      fill "$here/site/nginx.conf.in" "$work/run/nginx.conf.tmp"
      grep -q '^    location /board/image/ { }$' "$work/run/nginx.conf.tmp" ||
        { echo "http_load.sh: site/nginx.conf.in has no 'location /board/image/' line to put the ceiling before" >&2; exit 1; }
      awk -v sock="$work/run/ceiling.sock" '
        /^    location \/board\/image\/ \{ \}$/ {
          print "    location = /ceiling.fcgi {"
          print "      include /etc/nginx/fastcgi_params;"
          print "      fastcgi_pass unix:" sock ";"
          print "    }"
        }
        { print }' "$work/run/nginx.conf.tmp" >"$work/run/nginx.conf"
      nginx -t -c "$work/run/nginx.conf" -p "$work/run" >/dev/null 2>&1 || nginx -t -c "$work/run/nginx.conf" -p "$work/run"
      setsid nginx -c "$work/run/nginx.conf" -p "$work/run" >"$work/log/nginx.out" 2>&1 &
      server_pid=$!
      ;;
  esac
  for _ in $(seq 300); do
    if curl -fs -o /dev/null "$base/ceiling.fcgi?bytes=100&action=GongList2" &&
      curl -fs -o /dev/null "$base/board/Tavrix.exe?action=GongList2"; then
      find_pids
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "http_load.sh: $name did not start:" >&2
  cat "$work"/log/* >&2
  exit 1
}

# find_pids: the server's own processes and the two pools' workers, by the
# program each runs.
find_pids() {
  local pid exe
  server_pids=("$server_pid" $(pgrep -P "$server_pid" -x nginx || true))
  board_pids=()
  ceiling_pids=()
  for pid in /proc/[0-9]*; do
    exe=$(readlink "$pid/exe" 2>/dev/null) || continue
    case "$exe" in
      "$work/table/Tavrix.exe") board_pids+=("${pid#/proc/}") ;;
      "$ref_program") ceiling_pids+=("${pid#/proc/}") ;;
    esac
  done
  [ "${#board_pids[@]}" -eq "$workers" ] && [ "${#ceiling_pids[@]}" -eq "$workers" ] || {
    echo "http_load.sh: expected $workers workers in each pool, found ${#board_pids[@]} and ${#ceiling_pids[@]}" >&2
    exit 1
  }
}

# ticks PID...: their CPU time so far, in clock ticks.
ticks() {
  local pid sum=0 t
  for pid in "$@"; do
    t=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }') || t=0
    sum=$((sum + ${t:-0}))
  done
  echo "$sum"
}
ticks_per_s=$(getconf CLK_TCK)

# size URL: the body size of a 200 response (fails otherwise).
size() {
  local out
  out=$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "$1")
  [ "${out% *}" = 200 ] || { echo "http_load.sh: $1 answered ${out% *}" >&2; exit 1; }
  echo "${out#* }"
}

# measure KEY URL MIN_BYTES MAX_BYTES POOL: a warm-up, then the measured
# run; result[KEY] = "requests/s server_us worker_us p50 p99", the CPU per
# request of the server and of the pool (board or ceiling) that answered.
declare -A result
failed=no
measure() {
  local key=$1 url=$2 lo=$3 hi=$4 pool=$5 out rps p50 p99 non2xx errors checked s0 s1 w0 w1 n
  local -n pids=${pool}_pids
  wrk -t"$threads" -c"$connections" -d"${warmup}s" "$url" >/dev/null
  s0=$(ticks "${server_pids[@]}")
  w0=$(ticks "${pids[@]}")
  out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency -s "$here/bench/wrk_check.lua" \
    "$url" -- "$lo" "$hi")
  s1=$(ticks "${server_pids[@]}")
  w1=$(ticks "${pids[@]}")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  p50=$(awk '$1 == "50%" { print $2 }' <<<"$out")
  p99=$(awk '$1 == "99%" { print $2 }' <<<"$out")
  non2xx=$(awk -F': ' '/Non-2xx/ { print $2 }' <<<"$out")
  errors=$(awk '/Socket errors/ { sub(/.*Socket errors: /, ""); print }' <<<"$out")
  checked=$(awk '/^checked/ { print $2, $3 }' <<<"$out")
  n=${checked% *}
  [ "${n:-0}" -gt 0 ] || n=1
  result[$key]="$rps $(( (s1 - s0) * 1000000 / ticks_per_s / n )) $(( (w1 - w0) * 1000000 / ticks_per_s / n )) $p50 $p99"
  if [ -z "$checked" ] || [ "${non2xx:-0}" != 0 ] || [ "${checked#* }" != 0 ] || [ -n "$errors" ]; then
    echo "http_load.sh: $key ($url): non-2xx ${non2xx:-0}, checked ${checked:-none}, socket errors: ${errors:-none}" >&2
    failed=yes
  fi
}

list_query="action=GongList2&page=$(( ((notices + 9) / 10 + 1) / 2 ))"
view_query="action=GongView2&page=1&nyno=$(( (notices + 1) / 2 ))"
declare -A version
version[lighttpd]=$(lighttpd -v 2>&1 | head -1 | awk '{ print $1 }')
version[nginx]=$(nginx -v 2>&1 | head -1 | sed 's/.*: //')

for server in $servers; do
  start_server "$server"
  for round in $(seq "$rounds"); do
    # The view page grows when its counter gains a digit, so both sizes are
    # taken afresh each round; the ceiling writes exactly the board's size.
    list_bytes=$(size "$base/board/Tavrix.exe?$list_query")
    view_bytes=$(size "$base/board/Tavrix.exe?$view_query")
    # The ceiling's size is its whole output: the 25-byte CGI header, then the body.
    ceiling_list="$base/ceiling.fcgi?bytes=$((list_bytes + 25))"
    ceiling_view="$base/ceiling.fcgi?bytes=$((view_bytes + 25))"
    if [ -n "$against" ]; then
      ceiling_list="$base/ceiling.fcgi?$list_query"
      ceiling_view="$base/ceiling.fcgi?$view_query"
    fi
    [ "$(size "$ceiling_list")" = "$list_bytes" ] && [ "$(size "$ceiling_view")" = "$view_bytes" ] ||
      { echo "http_load.sh: the $ref_name's page has the wrong size" >&2; exit 1; }
    pairs=("list board" "list ceiling" "view board" "view ceiling")
    [ $((round % 2)) -eq 0 ] && pairs=("list ceiling" "list board" "view ceiling" "view board")
    for pair in "${pairs[@]}"; do
      case "$pair" in
        "list board") measure "$server $round $pair" "$base/board/Tavrix.exe?$list_query" "$list_bytes" "$list_bytes" board ;;
        "list ceiling") measure "$server $round $pair" "$ceiling_list" "$list_bytes" "$list_bytes" ceiling ;;
        # Each view counts, so the counter may gain a digit during the run.
        "view board") measure "$server $round $pair" "$base/board/Tavrix.exe?$view_query" "$view_bytes" \
          $((view_bytes + 1)) board ;;
        # The other build's view counts too; the ceiling writes an exact size.
        "view ceiling") measure "$server $round $pair" "$ceiling_view" "$view_bytes" \
          $((view_bytes + ref_view_slack)) ceiling ;;
      esac
    done
  done
  stop_server
done

# The report.
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
if [ -n "$against" ]; then
  echo "The board's FastCGI pages against another build of the board ($against), \`bench/http_load.sh --against\`:"
else
  echo "The board's FastCGI pages against the ceiling (a static C FastCGI worker writing as many bytes), \`bench/http_load.sh\`:"
fi
echo
echo "- machine: $(nproc) cores, $cpu; $(date -u '+%Y-%m-%d %H:%M UTC'); load average at the start $load_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo "- $notices notices; list page: \`/board/Tavrix.exe?$list_query\` ($list_bytes bytes), view page: \`?$view_query\` ($view_bytes bytes in the last round)"
echo "- $workers board workers and $workers $ref_name workers in the same server; wrk -t$threads -c$connections, ${duration}s per run after ${warmup}s of warm-up, $rounds rounds"
echo
printf '| server | page | board requests/s | %s requests/s | ratio (median of rounds) | lowest..highest round | at %s or more? |\n' \
  "$ref_name" "$target"
echo "|---|---|--:|--:|--:|--:|---|"
declare -A summary
for server in $servers; do
  for page in list view; do
    line=$(for round in $(seq "$rounds"); do
      read -r b _ <<<"${result["$server $round $page board"]}"
      read -r c _ <<<"${result["$server $round $page ceiling"]}"
      echo "$b $c"
    done | python3 -c '
import statistics, sys
rows = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
ratios = [b / c for b, c in rows]
print(f"{statistics.median(b for b, _ in rows):.0f} {statistics.median(c for _, c in rows):.0f} "
      f"{statistics.median(ratios):.2f} {min(ratios):.2f} {max(ratios):.2f}")')
    read -r b c ratio lo hi <<<"$line"
    verdict=yes
    awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r >= t) }' || verdict="**no**"
    summary["$server $page"]=$ratio
    printf '| %s | %s | %s | %s | **%s** | %s..%s | %s |\n' "${version[$server]}" "$page" "$b" "$c" \
      "$ratio" "$lo" "$hi" "$verdict"
  done
done
echo
echo "Every round (requests/s; CPU per request in microseconds of the server, then of the pool that answered;"
echo "median and 99th percentile latency):"
echo
echo "| server | round | page | board requests/s | $ref_name requests/s | ratio | board CPU server/worker | $ref_name CPU server/worker | board p50/p99 | $ref_name p50/p99 |"
echo "|---|--:|---|--:|--:|--:|--:|--:|--:|--:|"
for server in $servers; do
  for round in $(seq "$rounds"); do
    for page in list view; do
      read -r b bs bw bp50 bp99 <<<"${result["$server $round $page board"]}"
      read -r c cs cw cp50 cp99 <<<"${result["$server $round $page ceiling"]}"
      ratio=$(awk -v b="$b" -v c="$c" 'BEGIN { printf "%.2f", b / c }')
      printf '| %s | %d | %s | %s | %s | %s | %s/%s us | %s/%s us | %s/%s | %s/%s |\n' "$server" "$round" "$page" \
        "$b" "$c" "$ratio" "$bs" "$bw" "$cs" "$cw" "$bp50" "$bp99" "$cp50" "$cp99"
    done
  done
done
echo
echo "(wrk runs on the same cores as the server and the workers; odd rounds measure the board first, even"
echo " rounds the $ref_name first)"
[ "$failed" = no ]
