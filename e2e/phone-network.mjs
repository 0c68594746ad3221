// A Wi-Fi of the phones' own, for tests that run inside the private network of the browser tests:
// a second network namespace joined to the desk's by a veth pair, and a Chromium whose every
// connection goes through it. The link is cut as a fading Wi-Fi cuts it: each side is given a
// neighbour address that is nobody's, so every frame is lost on the way, nothing is refused and
// neither side sees its link go down. The phone can come back on another address, as it does with a
// new lease.
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { CHROMIUM } from "./harness.mjs";

export const DESK = "10.53.0.1";
const PREFIX = 24;
const NOBODY = "02:00:00:00:53:01";
// The shortest request line a page sends the desk: "PUT /jury HTTP/1.1\r\n".
const REQUEST_LINE = 20;

function run(command, args) {
  const result = spawnSync(command, args, { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${result.stderr || result.error}`);
  return result.stdout;
}

export async function startPhoneNetwork(address = "10.53.0.2") {
  // The namespace lives as long as this process that holds it.
  const holder = spawn("unshare", ["-n", "sleep", "infinity"], { stdio: "ignore" });
  await new Promise((resolve) => setTimeout(resolve, 200));
  const pid = String(holder.pid);
  const phone = (args) => run("nsenter", ["-t", pid, "-n", "--preserve-credentials", "ip", ...args]);
  run("ip", ["link", "add", "desk0", "type", "veth", "peer", "name", "phone0"]);
  run("ip", ["link", "set", "phone0", "netns", pid]);
  run("ip", ["addr", "add", `${DESK}/${PREFIX}`, "dev", "desk0"]);
  run("ip", ["link", "set", "desk0", "up"]);
  phone(["link", "set", "lo", "up"]);
  phone(["addr", "add", `${address}/${PREFIX}`, "dev", "phone0"]);
  phone(["link", "set", "phone0", "up"]);
  const work = mkdtempSync(join(tmpdir(), "quorvanel-phone-"));
  const chromium = join(work, "chromium");
  writeFileSync(chromium, `#!/bin/sh\nexec nsenter -t ${pid} -n --preserve-credentials ${CHROMIUM} "$@"\n`);
  chmodSync(chromium, 0o755);
  let current = address;
  let cut = false;
  const network = {
    /** The Chromium to launch: Debian's, inside the phones' network. */
    chromium,
    get address() {
      return current;
    },
    /** Every frame either way is lost from now on. */
    cut() {
      run("ip", ["neigh", "replace", current, "lladdr", NOBODY, "dev", "desk0", "nud", "permanent"]);
      phone(["neigh", "replace", DESK, "lladdr", NOBODY, "dev", "phone0", "nud", "permanent"]);
      cut = true;
    },
    /** Frames pass again. */
    mend() {
      spawnSync("ip", ["neigh", "del", current, "dev", "desk0"]);
      spawnSync("nsenter", ["-t", pid, "-n", "--preserve-credentials", "ip", "neigh", "del", DESK, "dev", "phone0"]);
      cut = false;
    },
    /** The phone's address becomes another (while cut, the old one's neighbour entry goes with it). */
    moveTo(next) {
      if (cut) spawnSync("ip", ["neigh", "del", current, "dev", "desk0"]);
      // The old address first: removing a primary address removes its secondaries with it.
      phone(["addr", "del", `${current}/${PREFIX}`, "dev", "phone0"]);
      phone(["addr", "add", `${next}/${PREFIX}`, "dev", "phone0"]);
      current = next;
      if (cut) run("ip", ["neigh", "replace", current, "lladdr", NOBODY, "dev", "desk0", "nud", "permanent"]);
    },
    /**
     * The phone's TCP connections to the desk that still hold a request the desk has not
     * acknowledged and may yet deliver: those of an address the phone no longer has never will.
     * Fewer bytes than a request line are none: they are the close of a WebSocket that the page
     * gave up on in the drop (6 bytes, and one more for the FIN), which after a long drop the kernel
     * sends again only minutes later.
     */
    unacknowledged() {
      const out = run("nsenter", ["-t", pid, "-n", "--preserve-credentials", "ss", "-tnH", "dst", DESK]);
      return out
        .split("\n")
        .map((line) => line.trim().split(/\s+/))
        .filter((fields) => fields.length >= 4 && Number(fields[2]) >= REQUEST_LINE && fields[3].startsWith(`${current}:`));
    },
    close() {
      holder.kill("SIGKILL");
      spawnSync("ip", ["link", "del", "desk0"]);
      rmSync(work, { recursive: true, force: true });
    },
  };
  // The link takes a moment to carry frames after it comes up.
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const probe = spawnSync("nsenter", ["-t", pid, "-n", "--preserve-credentials", "ip", "-br", "link", "show", "phone0"], { encoding: "utf8" });
    if (/\bUP\b/.test(probe.stdout) && !/NO-CARRIER/.test(probe.stdout)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return network;
}

/** A Chromium inside the phones' network, with a page context of its own for each device. */
export async function startPhoneBrowser(network) {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: network.chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
    timeout: 20000,
  });
}
