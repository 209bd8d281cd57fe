#!/usr/bin/env bash
# The run command's build needs nothing that the run command does not
# install: the board and gongdb are configured and built the way
# scripts/serve.sh builds them, in a scratch folder, with every package that
# the tests' and benchmarks' CMake files look for made unfindable. A main
# build that asks for one of them (REQUIRED, or using its targets) fails here.
#
#   tests/house/fresh_configure.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/lib.sh"

# The packages only tests and benchmarks use: whatever their CMake files
# find_package().
mapfile -t packages < <(grep -rhoE --include=CMakeLists.txt 'find_package\([[:space:]]*[A-Za-z0-9_]+' \
  "$here/tests" "$here/bench" | sed -E 's/find_package\([[:space:]]*//' | sort -u)
if ((${#packages[@]} == 0)); then
  echo "FAIL: found no find_package() in tests/ or bench/; this check has lost its bearings" >&2
  exit 1
fi
# pkg-config modules cannot be made unfindable the same way.
if grep -rqE --include=CMakeLists.txt 'pkg_(check|search)_module' "$here/tests" "$here/bench"; then
  echo "FAIL: tests/ or bench/ look for a pkg-config module; teach $0 to hide it" >&2
  exit 1
fi
hide=(--no-warn-unused-cli)  # the main build looking for none of them is the point
for p in "${packages[@]}"; do hide+=("-DCMAKE_DISABLE_FIND_PACKAGE_$p=ON"); done
echo "test-only packages made unfindable: ${packages[*]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrix-fresh-configure-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build_programs "$here" "$scratch" "${hide[@]}"

for program in Tavrix.exe gongdb; do
  [ -x "$scratch/$program" ] || { echo "FAIL: $program was not built" >&2; exit 1; }
done
"$scratch/gongdb" --help >/dev/null
echo "the run command's build needs none of: ${packages[*]}"
