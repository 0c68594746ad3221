// The benchmarks start the real program, which binds port 8080 as the product does, so a script
// runs itself again inside a private network namespace. QUORVANEL_E2E_LAUNCHER names the launcher;
// the default is the release build's.
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

/** Returns inside the private network; outside it, runs the script there and exits with its status. */
export function insidePrivateNetwork(scriptUrl) {
  process.env.QUORVANEL_E2E_LAUNCHER ??= join(dirname(fileURLToPath(import.meta.url)), "..", "build", "release", "tests", "quorvanel_e2e_launcher");
  if (process.env.IN_PRIVATE_NETWORK === "1") return;
  const run = spawnSync("unshare", ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, fileURLToPath(scriptUrl), ...process.argv.slice(2)], {
    env: { ...process.env, IN_PRIVATE_NETWORK: "1" },
    stdio: "inherit",
  });
  process.exit(run.status ?? 1);
}

/** The desktop program's environment: every folder it writes under `work`, and WebKit's software path. */
export function desktopProgramEnv(work) {
  return {
    ...process.env,
    HOME: work,
    XDG_DATA_HOME: join(work, "data"),
    XDG_CACHE_HOME: join(work, "cache"),
    XDG_CONFIG_HOME: join(work, "config"),
    XDG_DOCUMENTS_DIR: join(work, "Documents"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  };
}
