#!/usr/bin/env bash
# What ships, by size: the files of <build>/dist (default build/, the i686 build), each stripped
# of debug information and signed, and their sum against the package's 2 MB budget. Exits 1 when
# the sum is over the budget or a file carries debug sections.
#   bash scripts/dist-size.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dist=${1:-build}/dist
budget=$((2 * 1024 * 1024))
objdump=i686-w64-mingw32-objdump
command -v "$objdump" >/dev/null || objdump=x86_64-w64-mingw32-objdump

[ -f "$dist/Uninstall.exe" ] || { echo "dist-size: no $dist/Uninstall.exe; build first" >&2; exit 2; }
total=0
status=0
printf '%-16s %10s  %s\n' file bytes notes
for name in Uninstall.exe ZemNetUL.dll 7z.dll; do
    file=$dist/$name
    [ -f "$file" ] || { echo "dist-size: $file is missing" >&2; exit 2; }
    bytes=$(stat -c %s "$file")
    total=$((total + bytes))
    notes=""
    if "$objdump" -h "$file" | grep -q '\.debug_'; then
        notes="carries debug sections"
        status=1
    fi
    printf '%-16s %10d  %s\n' "$name" "$bytes" "$notes"
done
printf '%-16s %10d  (budget %d, %d%%)\n' total "$total" "$budget" $((total * 100 / budget))
if [ "$total" -ge "$budget" ]; then
    echo "dist-size: over the 2 MB budget" >&2
    status=1
fi
exit $status
