#!/usr/bin/env bash
# Installs what is missing, builds Meldrix (Release) and starts it.
#
#   ./run.sh                 the demo: starts meldrix-demo-device in the background, opens
#                            examples/demo.mdrx and stops the device when the window closes
#   ./run.sh some.mdrx ...   opens that project, no demo device; further arguments go to the program
#   ./run.sh -opt ...        the demo, with these arguments for the program
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
(
    cd "$root"
    scripts/deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target meldrix meldrix-demo-device
)
meldrix="$root/build/app/meldrix"

# A project of the user's own: no device; relative paths stay relative to the caller's folder.
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
    exec "$meldrix" "$@"
fi

cd "$root"
device=""
stop_device() {
    if [ -n "$device" ] && kill -0 "$device" 2>/dev/null; then
        kill -TERM "$device" 2>/dev/null || true
        wait "$device" 2>/dev/null || true
    fi
}
trap stop_device EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# It sends to 127.0.0.1:15005 and prints what comes back on 127.0.0.1:15006.
build/demo/meldrix-demo-device &
device=$!
sleep 0.3
if ! kill -0 "$device" 2>/dev/null; then
    wait "$device" || true
    device=""
    echo "run.sh: the demo device did not start (is another one running?); opening the project anyway" >&2
fi
echo "Meldrix: click \"Ausführen\", then \"Verbinden\"."
# Relative, so the recorder's file lands in examples/ whatever the folders above are called.
status=0
"$meldrix" examples/demo.mdrx "$@" || status=$?
exit "$status"
