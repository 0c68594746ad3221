// The program's own memory over a session of classes opened one after another, as the class screen
// opens them (the class, then its pool), through the bridge with the Accept-Encoding Chromium sends.
// Prints the resident and anonymous memory of the program at its start, after 3 classes, after the
// session and after the same session again (what a warmed-up program keeps).
//   node bench/session_memory.mjs [classes, default 85]   (enters a private network namespace)
import { insidePrivateNetwork } from "./private_network.mjs";

insidePrivateNetwork(import.meta.url);

const { removeFolders, startProgram, temporaryFolders } = await import("../e2e/harness.mjs");
const { startFakeService } = await import("../e2e/fake-service.mjs");
const { memoryOf, openClasses, programPid, seedClasses, SIZES } = await import("./draws.mjs");

const count = Number(process.argv[2] ?? 85);
const service = await startFakeService();
const folders = temporaryFolders();
const program = await startProgram({ serviceBase: service.base, documents: folders.documents, appData: folders.appData });
try {
  const pid = programPid();
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const classes = await seedClasses(invoke, Array.from({ length: count }, (_, k) => SIZES[k % SIZES.length]));
  const row = (what, m) => console.log(`${what.padEnd(34)} resident ${m.rss.toFixed(1).padStart(7)} MB, anonymous ${m.anonymous.toFixed(1).padStart(7)} MB`);
  row("after the draws are stored", memoryOf(pid));
  let began = performance.now();
  await openClasses(program, classes.slice(0, 3));
  row("after 3 classes", memoryOf(pid));
  const bytes = await openClasses(program, classes.slice(3));
  const took = performance.now() - began;
  row(`after ${count} classes`, memoryOf(pid));
  await openClasses(program, classes);
  row(`after the ${count} classes again`, memoryOf(pid));
  console.log(`${count} classes opened in ${(took / 1000).toFixed(1)} s (${(bytes / 1e6).toFixed(1)} MB of answers)`);
} finally {
  await program.stop();
  await service.close?.();
  removeFolders?.(folders);
}
