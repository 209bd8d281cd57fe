#!/usr/bin/env bash
# Runs the speed and memory measurements one after another and writes each
# one's Markdown output into bench/RESULTS.md, replacing the section between
# its markers "<!-- NAME:begin -->" and "<!-- NAME:end -->" (NAME being the
# script's name without .sh). Each section also records the command, the
# commit measured, the machine's load before the run and the exit status. A
# script that fails still gets its section (with its error output), and this
# script then exits non-zero.
#
#   bench/run_all.sh [--build-dir DIR] [--only "cgi_cost sync_count http_load memory"]
#                    [--results FILE] [--NAME-args "OPTIONS"]...
#
# --NAME-args passes options to one script, for instance
#   bench/run_all.sh --only memory --memory-args "--requests 200000"
# The programs must be built first (README, "Benchmarks").
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build-bench"
only="cgi_cost sync_count http_load memory"
results="$here/bench/RESULTS.md"
declare -A extra
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --*-args) name=${1#--}; extra[${name%-args}]=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_all.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for name in $only; do
  [ -x "$here/bench/$name.sh" ] || { echo "run_all.sh: no bench/$name.sh" >&2; exit 2; }
  grep -qx "<!-- $name:begin -->" "$results" && grep -qx "<!-- $name:end -->" "$results" ||
    { echo "run_all.sh: $results has no <!-- $name:begin --> / <!-- $name:end --> markers" >&2; exit 2; }
done

commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
[ -z "$(git -C "$here" status --porcelain --untracked-files=no -- src tools bench scripts site CMakeLists.txt \
  ':!bench/RESULTS.md' 2>/dev/null)" ] ||
  commit="$commit with uncommitted changes"
status_all=0
for name in $only; do
  section=$(mktemp)
  err=$(mktemp)
  load=$(uptime | sed 's/^ *//')
  echo "run_all.sh: bench/$name.sh ${extra[$name]:-}" >&2
  # shellcheck disable=SC2086
  "$here/bench/$name.sh" --build-dir "$build_dir" ${extra[$name]:-} >"$section.out" 2>"$err"
  status=$?
  [ "$status" -eq 0 ] || status_all=1
  {
    echo "\`$ bench/$name.sh --build-dir $(basename "$build_dir")${extra[$name]:+ ${extra[$name]}}\`, commit $commit;"
    echo "uptime before: \`$load\`; exit status $status"
    echo
    cat "$section.out"
    if [ -s "$err" ]; then
      echo
      echo '```'
      tail -20 "$err"
      echo '```'
    fi
  } >"$section"
  python3 - "$results" "$name" "$section" <<'PY'
import sys
path, name, section = sys.argv[1:]
text = open(path).read()
begin, end = f"<!-- {name}:begin -->\n", f"<!-- {name}:end -->"
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
body = open(section).read().rstrip("\n")
open(path, "w").write(f"{head}{begin}{body}\n{end}{tail}")
PY
  rm -f "$section" "$section.out" "$err"
done
exit $status_all
