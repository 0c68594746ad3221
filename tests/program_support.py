"""What the Python tests of the program itself share: a private network namespace for the venue port,
and the program's output read back from its file."""
import os
import shutil
import subprocess
import sys


def enter_private_network():
    """Runs the calling test again inside a private network namespace where one can be made, so that
    the program's venue port 8080 (as in the product) meets no other program's."""
    if os.environ.get("IN_PRIVATE_NETWORK") or not shutil.which("ip") or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return
    os.environ["IN_PRIVATE_NETWORK"] = "1"
    os.execvp("unshare", ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                          sys.executable, *sys.argv])


def read_text(path):
    """The output the program has written to `path` so far. The program writes through a file
    description of its own: reading through the one it writes with would move its offset, and a line
    written meanwhile would land over the first ones."""
    with open(path, errors="replace") as f:
        return f.read()
