#!/usr/bin/env bash
# The sweep benchmark (not part of the tests): builds what it needs, installs Debian's nsis when
# it is missing, starts one Xvfb display and a settled prefix, then runs tests/bench/bench_sweep.py
# with the given arguments, e.g.  bash scripts/bench.sh --sizes 2000 --runs 3
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

source scripts/lib/session.sh
choose_arch
if ! command -v makensis >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y nsis >/dev/null
fi
echo "== building the $arch build in $build"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 --target Uninstall product_fixture launcher proclist \
    sweep_bench add_root
start_display
trap stop_session EXIT

template="$build/wineprefix-template"
[ -f "$template/system.reg" ] || make_prefix "$template"
export UNINSTALLER_TEMPLATE_PREFIX=$template UNINSTALLER_BUILD_DIR=$build UNINSTALLER_SOURCE_DIR=$here
python3 "$here/tests/bench/bench_sweep.py" "$@"
