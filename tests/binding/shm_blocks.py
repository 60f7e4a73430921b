"""Shared-memory blocks in /dev/shm as the binding's tests look for them:
by name, as the scripts that made them report them; or, for a script whose
names cannot all be learnt (one killed while it makes a block has made it
before it could tell its name), in a /dev/shm of the script's own, where
every block is the script's. Other programs' blocks share the machine's
/dev/shm: a test never finds blocks by size, and removes only blocks that
its own scripts made."""
import functools
import os
import subprocess
import time

SHM = "/dev/shm"


def _left_within(left, within):
    """Polls left() for a while; what it still finds then."""
    deadline = time.monotonic() + within
    while (found := left()) and time.monotonic() < deadline:
        time.sleep(0.02)
    return found


def _still_there(names):
    return [n for n in names if os.path.exists(os.path.join(SHM, n))]


def gone(names, within=30):
    """Whether every name has left /dev/shm, polled for a while."""
    return not _left_within(lambda: _still_there(names), within)


def gone_else_removed(names, within=30):
    """As gone; a name still there then is removed, so that a failure leaves
    nothing. Only for the names of blocks that the test's own script made."""
    left = _left_within(lambda: _still_there(names), within)
    for name in left:
        try:
            os.unlink(os.path.join(SHM, name))
        except FileNotFoundError:
            pass
    return not left


# Runs "$@" on a fresh tmpfs mounted on /dev/shm (the caller is in a mount
# namespace of its own); once it has ended, waits up to $2 seconds for its
# blocks to go (the resource tracker removes a killed script's blocks after
# the script has ended) and writes the names still there to the file $1,
# one a line. Ends with the command's status.
_OWN_SHM = r"""
report=$1 within=$2
shift 2
mount -t tmpfs tmpfs /dev/shm || exit 125
"$@"
status=$?
end=$(( $(date +%s) + within ))
while [ -n "$(ls -A /dev/shm)" ] && [ "$(date +%s)" -lt "$end" ]; do
    sleep 0.02
done
ls -A /dev/shm > "$report"
exit $status
"""


@functools.cache
def own_shm_options():
    """The unshare options that give a command a mount namespace in which it
    may mount a tmpfs on /dev/shm: a mount namespace alone where the system
    allows it (root), else one inside a user namespace of its own (an
    unprivileged user where those are allowed). None where neither works."""
    for options in (["--mount"], ["--map-root-user", "--mount"]):
        try:
            probe = subprocess.run(["unshare", *options, "mount", "-t", "tmpfs", "tmpfs", SHM],
                                   capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if probe.returncode == 0:
            return options
    return None


def own_shm_missing():
    """Why no command can have a /dev/shm of its own here; None when one
    can (see in_own_shm)."""
    if own_shm_options() is None:
        return "no /dev/shm of a test's own here: the system allows neither a mount namespace nor a user namespace"
    return None


def in_own_shm(command, report, within=30):
    """command (a list) to run with a /dev/shm of its own, a fresh tmpfs that
    no other program sees and that goes with the command's last process.
    After the command has ended, the names of the blocks still there after
    within seconds at most are written to the file report (see left_in).
    Only where own_shm_missing() is None."""
    return ["unshare", *own_shm_options(), "sh", "-c", _OWN_SHM, "sh", str(report), str(within), *command]


def left_in(report):
    """The names that the command of in_own_shm left in its /dev/shm. Fails
    when the command ran no such count (its /dev/shm could not be made)."""
    with open(report) as listing:
        return listing.read().split()
