#!/bin/sh
# smalldisk-run.sh SIZE PROGRAM [ARGS...]
#
# Runs PROGRAM in a private mount namespace (unshare -rm) where a fresh tmpfs of
# SIZE (mount -o size=) is mounted on an empty folder made for it, never touching
# the machine's own disks. The tests fill it to make a disk nearly full. Exported
# to PROGRAM:
#   MOLDMONITOR_SMALL_DISK  the small disk's mount point
#   TMPDIR                  the same, so temporary folders land on it
#
# Where user or mount namespaces are unavailable it prints the reason and exits
# 77 (ctest reports the test as skipped); PROGRAM does not run at all.
set -eu

if [ "${1:-}" = "--inside" ]; then
    disk=$2
    size=$3
    shift 3
    mount -t tmpfs -o "size=$size,mode=1777" moldmonitor-small-disk "$disk"
    MOLDMONITOR_SMALL_DISK=$disk
    TMPDIR=$disk
    export MOLDMONITOR_SMALL_DISK TMPDIR
    exec "$@"
fi

size=$1
shift
disk=$(mktemp -d "${TMPDIR:-/tmp}/moldmonitor-small-disk.XXXXXX")
trap 'rmdir "$disk" 2>/dev/null || true' EXIT
if ! why=$(unshare -rm sh -c 'mount -t tmpfs -o size=1m none "$1"' sh "$disk" 2>&1); then
    echo "smalldisk-run: SKIPPED: private mount namespaces are unavailable here (unshare -rm: ${why:-failed})"
    exit 77
fi
rc=0
unshare -rm sh "$0" --inside "$disk" "$size" "$@" || rc=$?
exit $rc
