#!/usr/bin/env bash
# Tries Meldrix on a fresh Debian 12 machine: builds a minimal Debian tree (mmdebstrap, variant
# "apt", no recommends) from this machine's own package sources, copies a clean clone of the
# committed project into it and, inside, runs what a new user runs: scripts/deps.sh, the format and
# layer checks, configure, build, the Release test suite, and the program started offscreen for a second. The tree gets the
# /etc/hosts an installed system has (localhost), which a bare tree lacks.
#
#   scripts/fresh-check.sh [DIR]     DIR: where the tree goes (default: a new temporary folder);
#                                    it is removed afterwards unless KEEP=1.
#
# Needs root (or sudo) and mmdebstrap; not part of ./test.sh. Prints the time each step took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! command -v mmdebstrap >/dev/null; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends mmdebstrap
fi

tree="${1:-$(mktemp -d /var/tmp/meldrix-fresh.XXXXXX)}"
work="$(mktemp -d)"
cleanup() {
    if [ "${KEEP:-0}" != 1 ]; then
        $SUDO rm -rf --one-file-system "$tree"
    else
        echo "fresh-check: the tree stays in $tree"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The machine's own sources: deb822 files and classic lists, without the ones it disabled.
sources="$work/sources"
: >"$sources"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && { cat "$f"; echo; } >>"$sources"
done
if [ ! -s "$sources" ]; then
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep -E '^deb ' >"$sources" || true
fi
[ -s "$sources" ] || { echo "fresh-check: no package sources found" >&2; exit 1; }

# A clean clone of what is committed (not the working tree).
git clone -q --no-hardlinks "$root" "$work/meldrix"
git -C "$work/meldrix" log -1 --format='fresh-check: commit %h %s'

# What runs inside the tree, as root, like a new user's first ./test.sh up to the Release suite.
cat >"$work/inside.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
cd /root/meldrix
step() { echo "== $1"; t0=$(date +%s); }
took() { echo "   $(( $(date +%s) - t0 )) s"; }
export QT_QPA_PLATFORM=offscreen DEBIAN_FRONTEND=noninteractive
# An installed system has /proc (the tests count their threads there).
if [ ! -r /proc/self/status ]; then
    if mount -t proc proc /proc; then trap 'umount /proc' EXIT; else echo "   (no /proc)"; fi
fi
step "deps"; scripts/deps.sh; took
step "format and layers"; scripts/check-format.sh; cmake -P cmake/CheckLayers.cmake; took
step "configure"; cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; took
step "build"; cmake --build build --target all benchmarks; took
step "Release suite"; ctest --test-dir build --output-on-failure -j2; took
step "program, offscreen for a second"
status=0
timeout 1 build/app/meldrix examples/demo.mdrx || status=$?
# 124: still running when the second was up, which is what we want to see.
[ "$status" -eq 124 ] || { echo "the program ended with $status"; exit 1; }
took
EOF
chmod +x "$work/inside.sh"

start=$(date +%s)
echo "== Debian tree in $tree"
$SUDO mmdebstrap --variant=apt --mode=root --quiet \
    --setup-hook='mkdir -p "$1/root"' \
    --customize-hook="copy-in $work/meldrix /root" \
    --customize-hook="upload $work/inside.sh /root/inside.sh" \
    --customize-hook='printf "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n" >"$1/etc/hosts"' \
    --customize-hook='chroot "$1" /bin/bash /root/inside.sh' \
    bookworm "$tree" "$sources"
echo "fresh-check: passed in $(( $(date +%s) - start )) s"
