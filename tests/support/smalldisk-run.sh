#!/bin/sh
# smalldisk-run.sh SIZE PROGRAM [ARGS...]
#
# Runs PROGRAM in a private mount namespace (unshare -rm) whose /tmp is a fresh
# tmpfs of SIZE (mount -o size=), never touching the machine's own disks. The
# tests fill it to make a disk nearly full. Exported to PROGRAM:
#   MOLDMONITOR_SMALL_DISK  the small disk's mount point (/tmp)
#   TMPDIR                  the same, so temporary folders land on it
#
# Where user or mount namespaces are unavailable it prints the reason and exits
# 77 (ctest reports the test as skipped); PROGRAM does not run at all.
set -eu

if [ "${1:-}" = "--inside" ]; then
    shift
    size=$1
    shift
    mount -t tmpfs -o "size=$size,mode=1777" moldmonitor-small-disk /tmp
    MOLDMONITOR_SMALL_DISK=/tmp
    TMPDIR=/tmp
    export MOLDMONITOR_SMALL_DISK TMPDIR
    exec "$@"
fi

if ! why=$(unshare -rm sh -c 'mount -t tmpfs -o size=1m none /tmp' 2>&1); then
    echo "smalldisk-run: SKIPPED: private mount namespaces are unavailable here (unshare -rm: ${why:-failed})"
    exit 77
fi
exec unshare -rm sh "$0" --inside "$@"
