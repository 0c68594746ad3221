"""Runs the calling test again inside a private network namespace where one can be made, so that the
program's venue port 8080 (as in the product) meets no other program's."""
import os
import shutil
import subprocess
import sys


def enter_private_network():
    if os.environ.get("IN_PRIVATE_NETWORK") or not shutil.which("ip") or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return
    os.environ["IN_PRIVATE_NETWORK"] = "1"
    os.execvp("unshare", ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                          sys.executable, *sys.argv])
