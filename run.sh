#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the monitor and starts it from its
# program folder on the simulated camera, with the IO-board simulator acting as
# the moulding machine. Without a display it starts a virtual X server (1920x1080).
# Exit code 3 means the monitor asked for a machine restart (sandbox mode):
# it is started again, as the panel would after its reboot.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/moldmonitor-ccache}
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS=${JOBS:-$(nproc)}
# The same build as ./test.sh's, of what is started here only: the monitor, its
# program folder (mkdefaults' stores and sample, the service code, the help pages)
# and the IO-board simulator. ./test.sh later builds the rest into it.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS" --target moldmonitor program_folder servicecode help_pages ioboard-sim
APP_DIR="$(cd "$BUILD_DIR/app" && pwd)"
# The camera SDK stand-ins simulate the cameras of this file (README: Camera simulation).
if [ -z "${MOLDMONITOR_CAMERA_SIM:-}" ]; then
  export MOLDMONITOR_CAMERA_SIM="$APP_DIR/camera-sim.json"
  echo "run.sh: simulated cameras from $MOLDMONITOR_CAMERA_SIM"
fi

if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run.sh: no display; starting a virtual X server at 1920x1080 on :99"
  Xvfb :99 -screen 0 1920x1080x24 >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  export DISPLAY=:99
  sleep 1
fi

SIM_PID=""
if [ -x "$BUILD_DIR/tools/ioboard-sim/ioboard-sim" ] && [ -z "${MOLDMONITOR_SERIAL_DEVICE:-}" ]; then
  SIM_OUT=$(mktemp)
  # each mould opening also triggers the sample cameras (their "trigger" line)
  "$BUILD_DIR/tools/ioboard-sim/ioboard-sim" --moulding 10 --pulse-ms 500 \
    --trigger-out "$APP_DIR/mould-open.trigger" > "$SIM_OUT" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 50); do
    DEV=$(head -n1 "$SIM_OUT" 2>/dev/null || true)
    [ -n "$DEV" ] && break
    sleep 0.1
  done
  if [ -z "$DEV" ] || ! kill -0 "$SIM_PID" 2>/dev/null; then
    echo "run.sh: the IO-board simulator did not start:" >&2
    cat "$SIM_OUT" >&2
    kill "$SIM_PID" 2>/dev/null || true
    exit 1
  fi
  export MOLDMONITOR_SERIAL_DEVICE="$DEV"
  echo "run.sh: IO-board simulator on $DEV (a cycle every 10 s)"
  trap 'kill $SIM_PID 2>/dev/null || true; [ -n "${XVFB_PID:-}" ] && kill $XVFB_PID 2>/dev/null || true' EXIT
fi

cd "$APP_DIR"
while true; do
  set +e
  ./moldmonitor
  rc=$?
  set -e
  if [ $rc -eq 3 ]; then
    echo "run.sh: the monitor asked for a restart (see sandbox-commands.log); starting it again"
    continue
  fi
  exit $rc
done
