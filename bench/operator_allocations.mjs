// Where the operator window's allocations go over a session of matches, in headless Chromium against
// the real program: a class of 256 opened on the start window, then matches opened from its tree,
// each given three "Ippon" and a "Winner", while the sampling heap profiler runs in the operator's
// page and in the start window's. Prints each page's allocated bytes per match and the functions that
// allocated most (whole, and under the interface's own modules), the operator's commits and component
// renders a match (counted through React's developer-tools hook), and the operator page's heap after
// a forced collection at the start and the end.
//   node bench/operator_allocations.mjs [matches, default 8]   (enters a private network namespace)
import { insidePrivateNetwork } from "./private_network.mjs";

insidePrivateNetwork(import.meta.url);

const { startProgramWithWindows, startServiceAndBrowser } = await import("../e2e/harness.mjs");
const { seedClasses } = await import("./draws.mjs");

const MATCHES = Number(process.argv[2] ?? 8);
const stage = await startServiceAndBrowser();
// React's developer-tools hook, as a counter: each commit, the components that rendered in it (a
// fiber whose props or state object changed since its last render), by name.
await stage.browser.addInitScript(() => {
  const rendered = (window.__rendered = { commits: 0, fibers: 0, byName: {} });
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject() {
      return 1;
    },
    onCommitFiberRoot(_id, root) {
      rendered.commits += 1;
      const walk = (fiber) => {
        for (let f = fiber; f !== null; f = f.sibling) {
          const old = f.alternate;
          if (typeof f.type === "function" || typeof f.type === "object") {
            if (old === null || old.memoizedProps !== f.memoizedProps || old.memoizedState !== f.memoizedState) {
              const t = f.type;
              const name = t?.displayName ?? t?.name ?? t?.render?.displayName ?? t?.type?.displayName ?? "?";
              rendered.fibers += 1;
              rendered.byName[name] = (rendered.byName[name] ?? 0) + 1;
            }
          }
          if (f.child !== null) walk(f.child);
        }
      };
      walk(root.current.child);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    checkDCE() {},
  };
});
const { program, windows } = await startProgramWithWindows(stage, 30_000);
try {
  const main = windows.main;
  await main.setViewportSize({ width: 1366, height: 768 });
  main.setDefaultTimeout(30_000);
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const [cls] = await seedClasses(invoke, [256]);
  await main.reload();
  await main.getByText("Bench Open").click();
  await main.getByText(cls.name, { exact: true }).click();
  await main.getByRole("tab", { name: "Pool 1" }).click();
  const pool = `c${cls.id}p0`;
  const open = async (k) => {
    await main.locator(`[data-node="${pool}-${128 + k}"]`).click();
    const operator = await windows.window("controller");
    operator.setDefaultTimeout(30_000);
    await operator.getByLabel("aka card").getByText(`Athlete ${cls.id * 1000 + 2 * (128 + k)}`).waitFor();
    return operator;
  };
  const play = async (operator) => {
    const aka = operator.getByLabel("aka card");
    for (let p = 0; p < 3; p += 1) await aka.getByRole("button", { name: "Ippon", exact: true }).click();
    await aka.getByRole("button", { name: "Winner", exact: true }).click();
    await operator.getByRole("button", { name: "Cancel Result" }).waitFor();
  };
  const operator = await open(0);
  await play(operator);
  const sessions = { operator: await operator.context().newCDPSession(operator), main: await main.context().newCDPSession(main) };
  const heap = async () => {
    await sessions.operator.send("HeapProfiler.collectGarbage");
    return (await sessions.operator.send("Runtime.getHeapUsage")).usedSize / 1048576;
  };
  const heapAtStart = await heap();
  for (const s of Object.values(sessions)) {
    await s.send("HeapProfiler.enable");
    await s.send("HeapProfiler.startSampling", { samplingInterval: 4096, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  }
  await operator.evaluate(() => Object.assign(window.__rendered, { commits: 0, fibers: 0, byName: {} }));
  for (let k = 1; k <= MATCHES; k += 1) await play(await open(k));
  const counted = await operator.evaluate(() => window.__rendered);
  console.log(`operator: ${(counted.commits / MATCHES).toFixed(1)} commits and ${(counted.fibers / MATCHES).toFixed(0)} component renders a match`);
  console.log(`  ${Object.entries(counted.byName).sort((a, b) => b[1] - a[1]).slice(0, 25).map(([n, c]) => `${n} ${(c / MATCHES).toFixed(0)}`).join(", ")}`);
  for (const [name, s] of Object.entries(sessions)) {
    const { profile } = await s.send("HeapProfiler.stopSampling");
    const byFunction = new Map();
    const inclusive = new Map();
    let total = 0;
    const sizeOf = (node) => node.selfSize + node.children.reduce((sum, c) => sum + sizeOf(c), 0);
    const walk = (node, stack) => {
      const { functionName, url, lineNumber, columnNumber } = node.callFrame;
      const here = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber}:${columnNumber}`;
      total += node.selfSize;
      if (node.selfSize > 0) byFunction.set(here, (byFunction.get(here) ?? 0) + node.selfSize);
      if (!stack.includes(here) && url !== "" && !/\/index-[^/]*\.js$/.test(url)) inclusive.set(here, (inclusive.get(here) ?? 0) + sizeOf(node));
      for (const c of node.children) walk(c, [...stack, here]);
    };
    walk(profile.head, []);
    console.log(`${name}: ${(total / MATCHES / 1048576).toFixed(2)} MiB allocated a match`);
    for (const [f, bytes] of [...inclusive].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`  ${(bytes / MATCHES / 1024).toFixed(0).padStart(7)} KiB a match under  ${f}`);
    for (const [f, bytes] of [...byFunction].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`  ${(bytes / MATCHES / 1024).toFixed(0).padStart(7)} KiB a match  ${f}`);
  }
  console.log(`operator heap after a forced collection: ${heapAtStart.toFixed(2)} -> ${(await heap()).toFixed(2)} MiB over ${MATCHES} matches`);
} finally {
  await windows.close();
  await program.stop();
  await stage.close();
}
