# Shell helpers shared by the scripts and the script tests; source it:
#   . "$here/scripts/lib.sh"
# Nothing here runs when it is sourced. build_programs needs what building
# needs, port_open only bash; free_port needs python3 and serve_board curl.

# build_programs SOURCE_DIR BUILD_DIR [cmake options...]: the run command's
# build. Configures SOURCE_DIR into BUILD_DIR as a release without tests or
# benchmarks and builds only the board (Tavrix.exe) and its table tool
# (gongdb), showing the build's progress.
build_programs() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIX_TESTS=OFF \
    -DTAVRIX_BUILD_BENCHMARKS=OFF "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target Tavrix gongdb
}

# free_port: prints a TCP port of 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# port_open HOST PORT: succeeds when something accepts connections there.
port_open() {
  (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null
}

# serve_board DATA BUILD_DIR [serve.sh options...]: serves the board with the
# programs already built in BUILD_DIR (scripts/serve.sh --no-build) on a free
# port of 127.0.0.1, its site and table in DATA and its output in
# DATA/serve.log, in the background. Sets serve_pid, port and base (the
# site's address) and returns once the front page answers; when the server
# ends first or never answers, prints its log and returns 1.
serve_board() {
  local data=$1 build=$2
  shift 2
  mkdir -p "$data"
  port=$(free_port)
  base="http://127.0.0.1:$port"
  "$(dirname "${BASH_SOURCE[0]}")/serve.sh" "$@" --port "$port" --data "$data" --no-build \
    --build-dir "$build" >"$data/serve.log" 2>&1 &
  serve_pid=$!
  local _
  for _ in $(seq 600); do
    curl -fs -o /dev/null "$base/" && return 0
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "the board was not served on $base:" >&2
  cat "$data/serve.log" >&2
  return 1
}

# stop_board: stops what serve_board started and waits for it.
stop_board() {
  if [ -n "${serve_pid:-}" ]; then
    kill -TERM "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
    serve_pid=
  fi
}
