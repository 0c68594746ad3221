"""What the Python tests of the program itself share: a private network namespace for the venue port,
the program started headless, its output read back from its file, and a database seed of one match."""
import os
import re
import shutil
import subprocess
import sys
import time


# One kumite match "m" of class 10, its sides "aka" (athlete 1, "A1") and "ao" (athlete 2, "A2"):
# statements for a database migrated by the program.
ONE_KUMITE_MATCH = """
INSERT INTO events VALUES (1, 'Open', 'referchange', '2023', '2025-03-01 09:00:00', NULL);
INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)
  VALUES (10, 1, 'K', 'kumite', 'single', 'regular', 'c');
INSERT INTO kumite_tournaments VALUES ('t', 10, 0, 0, 'ck');
INSERT INTO kumite_brackets (id, kumite_tournament_id, match_num, lft_uuid, rgt_uuid) VALUES ('m', 't', 1, 'aka', 'ao');
INSERT INTO kumite_brackets (id, kumite_tournament_id, parent_id, athlete_id, athlete_name)
  VALUES ('aka', 't', 'm', 1, 'A1'), ('ao', 't', 'm', 2, 'A2');
"""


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


def start_headless(program, folder, env, ready=(), start_within=60.0, name="the program"):
    """Starts `program` headless in an empty working folder `folder/cwd`, its output going to
    `folder/out`, and waits until it has logged its main window's address and every text of `ready`.
    Gives the process, the output's path, the bridge's port and its token."""
    cwd = os.path.join(folder, "cwd")
    os.makedirs(cwd)
    log = os.path.join(folder, "out")
    env = dict(env)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    with open(log, "w") as out:
        process = subprocess.Popen([program, "--headless"], cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + start_within
    while time.monotonic() < deadline and process.poll() is None:
        text = read_text(log)
        found = re.search(r"^main window: http://127\.0\.0\.1:(\d+)/#token=(\w+)$", text, re.M)
        if found and all(line in text for line in ready):
            return process, log, int(found.group(1)), found.group(2)
        time.sleep(0.05)
    process.kill()
    process.wait()
    raise SystemExit(f"{name} did not start:\n{read_text(log)[-3000:]}")
