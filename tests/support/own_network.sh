#!/bin/sh
# own_network.sh PORT COMMAND [ARGS...]
#   Runs COMMAND, a test that listens on the fixed TCP port PORT, in a
#   network namespace of its own with only the loopback up: no other program
#   on the machine, and no other test running at the same time, can hold the
#   port there. Where the system allows no such namespace, COMMAND runs in
#   the machine's own network, unless another program already holds PORT on
#   the loopback: then the test is skipped (exit code 77), naming the port.
# own_network.sh --probe
#   Exits 0 when a namespace can be made here, 1 when not.

skip_code=77

# The unshare options that give a namespace with the loopback up: a network
# namespace alone where the system allows it (root), else one inside a user
# namespace of its own (an unprivileged user where those are allowed).
namespace_options() {
    for options in "--net" "--map-root-user --net"; do
        # shellcheck disable=SC2086 # the options are words
        if unshare $options ip link set lo up >/dev/null 2>&1; then
            echo "$options"
            return 0
        fi
    done
    return 1
}

# Whether another program holds the port on the loopback, tried as the test
# host binds it (address reuse on, IPv4 and, where the machine has it, IPv6).
port_taken() {
    env -u LD_PRELOAD /usr/bin/python3 - "$1" <<'EOF'
import errno, socket, sys
port = int(sys.argv[1])
for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
    try:
        s = socket.socket(family, socket.SOCK_STREAM)
    except OSError:
        continue
    with s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        try:
            s.bind((address, port))
        except OSError as e:
            if e.errno == errno.EADDRINUSE:
                sys.exit(0)
sys.exit(1)
EOF
}

if [ "${1-}" = "--probe" ]; then
    namespace_options >/dev/null
    exit $?
fi
if [ $# -lt 2 ]; then
    echo "usage: $0 PORT COMMAND [ARGS...] | --probe" >&2
    exit 2
fi
port=$1
shift

if options=$(namespace_options); then
    # shellcheck disable=SC2086
    exec unshare $options sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
if port_taken "$port"; then
    echo "Skipped: another program listens on port $port, and this system gives the test no network namespace of its own."
    exit $skip_code
fi
exec "$@"
