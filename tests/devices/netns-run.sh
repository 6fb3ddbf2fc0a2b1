#!/bin/sh
# netns-run.sh PROGRAM [ARGS...]
#
# Runs PROGRAM inside a private network namespace (unshare -rn), never on the
# host network, with two veth pairs to a second namespace that stands for
# another machine:
#
#   this namespace (A)                       peer namespace (B)
#   mma0 02:6d:6d:00:0a:00 10.0.0.7/24  <->  mmb0 02:6d:6d:00:0b:00 192.168.5.20/24
#   mma1 02:6d:6d:00:0a:01 10.0.1.7/24  <->  mmb1 02:6d:6d:00:0b:01 10.0.1.30/24
#
# Exported to PROGRAM:
#   MOLDMONITOR_NETNS_HOST  inode number of the host's network namespace, taken
#                           before unshare (DeviceGate lets network actions run
#                           where the current namespace differs from it)
#   MOLDMONITOR_NETNS_PEER  pid of a process in namespace B
#                           (run a program there: nsenter -t PID -n -- PROGRAM)
#
# Where user namespaces are unavailable it prints the reason and exits 77
# (ctest reports the test as skipped); PROGRAM does not run at all.
#
# With NETNS_RUN_PRIVILEGED=1 the namespace is made without a user namespace of
# its own (unshare -n), so PROGRAM keeps root's privileges, the real-time
# priority among them; it needs root and exits 77 elsewhere.
set -eu

if [ "${1:-}" = "--inside" ]; then
    shift
    # Camera acknowledgements come from addresses outside the receiving
    # interface's subnet (a camera before force-IP): no reverse-path filter.
    rp_off='ip link set lo up
        for f in /proc/sys/net/ipv4/conf/all/rp_filter /proc/sys/net/ipv4/conf/default/rp_filter; do
            echo 0 > "$f" 2>/dev/null || true
        done'
    sh -c "$rp_off"
    # Namespace B: a sleeping process that unshares its own network namespace.
    unshare -n sleep 86400 &
    peer=$!
    trap 'kill "$peer" 2>/dev/null || true' EXIT
    here=$(stat -L -c %i /proc/self/ns/net)
    n=0
    while [ "$(stat -L -c %i /proc/$peer/ns/net)" = "$here" ]; do
        n=$((n + 1))
        [ $n -lt 500 ] || { echo "netns-run: peer namespace did not appear" >&2; exit 1; }
        sleep 0.01
    done
    nsenter -t "$peer" -n sh -c "$rp_off"
    ip link add mma0 address 02:6d:6d:00:0a:00 type veth peer name mmb0 address 02:6d:6d:00:0b:00
    ip link add mma1 address 02:6d:6d:00:0a:01 type veth peer name mmb1 address 02:6d:6d:00:0b:01
    ip link set mmb0 netns "$peer"
    ip link set mmb1 netns "$peer"
    ip addr add 10.0.0.7/24 dev mma0
    ip addr add 10.0.1.7/24 dev mma1
    ip link set mma0 up
    ip link set mma1 up
    nsenter -t "$peer" -n sh -c '
        ip addr add 192.168.5.20/24 dev mmb0
        ip addr add 10.0.1.30/24 dev mmb1
        ip link set mmb0 up
        ip link set mmb1 up'
    # The kernel starts sending on a card from its link watch, up to a second
    # after both ends came up: wait for it, so no test's first datagram is lost.
    n=0
    until ip -o link show dev mma0 | grep -q ' state UP ' && ip -o link show dev mma1 | grep -q ' state UP '; do
        n=$((n + 1))
        [ $n -lt 250 ] || { echo "netns-run: the veth cards did not come up" >&2; exit 1; }
        sleep 0.02
    done
    export MOLDMONITOR_NETNS_PEER="$peer"
    set +e
    "$@"
    exit $?
fi

if [ "${NETNS_RUN_PRIVILEGED:-}" = 1 ]; then
    if [ "$(id -u)" != 0 ] || ! why=$(unshare -n true 2>&1); then
        echo "netns-run: SKIPPED: a private network namespace with root's privileges needs root (${why:-not root})"
        exit 77
    fi
    MOLDMONITOR_NETNS_HOST=$(stat -L -c %i /proc/self/ns/net)
    export MOLDMONITOR_NETNS_HOST
    exec unshare -n sh "$0" --inside "$@"
fi

if ! why=$(unshare -rn true 2>&1); then
    echo "netns-run: SKIPPED: private network namespaces are unavailable here (unshare -rn: ${why:-failed})"
    exit 77
fi
MOLDMONITOR_NETNS_HOST=$(stat -L -c %i /proc/self/ns/net)
export MOLDMONITOR_NETNS_HOST
exec unshare -rn sh "$0" --inside "$@"
