#!/usr/bin/env bash
# Checks that every C++ source follows .clang-format; names the files that drift.
#   scripts/check-format.sh        check (./test.sh runs it)
#   scripts/check-format.sh --fix  format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find core formula ports project instruments session app demo tests bench fuzz \
    \( -name '*.h' -o -name '*.cpp' \) -type f | sort)
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/meldrix-format.$$; then
    grep -o '^[^:]*\.\(h\|cpp\):' /tmp/meldrix-format.$$ | sort -u | sed 's/:$//; s/^/  not formatted: /'
    rm -f /tmp/meldrix-format.$$
    echo "Run scripts/check-format.sh --fix (clang-format, .clang-format)."
    exit 1
fi
rm -f /tmp/meldrix-format.$$
echo "Format: ${#files[@]} files as .clang-format says"
