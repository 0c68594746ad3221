import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { expect, it } from "vitest";

// Imports in the interface run one way: routes, then features, then stores and api, then platform.
// Two modules that reach each other (directly, through others, by a type-only or a lazy import)
// cannot be read or moved on their own, and a lazy import inside a circle loads both halves at once.
// The same holds one level up, for the folders of features/: a screen that reaches back into the
// screen composing it can be read only with that one open beside it.

const root = dirname(fileURLToPath(import.meta.url));
// Reading every module takes about a second, several on a busy machine.
const PARSE_BUDGET_MS = 30_000;

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith(".d.ts") ? [path] : [];
  });
}

function resolveImport(from: string, specifier: string): string | undefined {
  if (!specifier.startsWith(".")) return undefined;
  const base = resolve(dirname(from), specifier);
  return [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")].find(
    (path) => existsSync(path) && statSync(path).isFile(),
  );
}

/** Every module's local imports, static, type-only and dynamic alike. */
function importGraph(folder: string): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const file of sourceFiles(folder)) {
    const { importedFiles } = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
    const targets = importedFiles.flatMap(({ fileName }) => resolveImport(file, fileName) ?? []);
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

/** The groups of modules that reach each other (strongly connected components of two or more, or a self-import). */
function importCircles(graph: Map<string, string[]>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const circles: string[][] = [];
  let next = 0;

  const visit = (node: string) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const target of graph.get(node) ?? []) {
      if (!index.has(target)) {
        visit(target);
        low.set(node, Math.min(low.get(node)!, low.get(target)!));
      } else if (onStack.has(target)) {
        low.set(node, Math.min(low.get(node)!, index.get(target)!));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const group: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      group.push(member);
    } while (member !== node);
    if (group.length > 1 || (graph.get(node) ?? []).includes(node)) circles.push(group.sort());
  };

  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return circles;
}

/** The folder of features/ a module belongs to, or undefined outside features/. */
function featureOf(file: string): string | undefined {
  const [top, feature] = relative(root, file).split("/");
  return top === "features" && feature !== undefined && !feature.includes(".") ? feature : undefined;
}

/** Which feature folders each feature folder imports, with the first import found for each pair. */
function featureImports(graph: Map<string, string[]>) {
  const example = new Map<string, string>();
  const folders = new Map<string, Set<string>>();
  const inFeatures = (file: string) => relative(join(root, "features"), file);
  for (const [file, targets] of graph) {
    const from = featureOf(file);
    if (from === undefined) continue;
    if (!folders.has(from)) folders.set(from, new Set());
    for (const target of targets) {
      const to = featureOf(target);
      if (to === undefined || to === from) continue;
      folders.get(from)!.add(to);
      const edge = `${from} -> ${to}`;
      if (!example.has(edge)) example.set(edge, `${edge}: ${inFeatures(file)} imports ${inFeatures(target)}`);
    }
  }
  return { folders: new Map([...folders].map(([from, to]) => [from, [...to].sort()])), example };
}

/**
 * The feature folders that reach each other, one line per import inside each such group, with the
 * first file found on each side: "a -> b: a/x.tsx imports b/y.ts". Imports within a folder do not count.
 */
function featureCircles(graph: Map<string, string[]>): string[][] {
  const { folders, example } = featureImports(graph);
  return importCircles(folders).map((group) =>
    group.flatMap((from) => (folders.get(from) ?? []).filter((to) => group.includes(to)).map((to) => example.get(`${from} -> ${to}`)!)),
  );
}

it("finds a circle through a type-only and a lazy import, and none in a chain", () => {
  const graph = new Map([
    ["routes/router", ["features/screen"]],
    ["features/screen", ["routes/router", "stores/index"]],
    ["features/a", ["features/b"]],
    ["features/b", ["features/c"]],
    ["features/c", ["features/a", "stores/index"]],
    ["features/self", ["features/self"]],
    ["stores/index", ["platform/index"]],
    ["platform/index", []],
  ]);
  expect(importCircles(graph)).toEqual(
    expect.arrayContaining([
      ["features/screen", "routes/router"],
      ["features/a", "features/b", "features/c"],
      ["features/self"],
    ]),
  );
  expect(importCircles(graph)).toHaveLength(3);
  expect(importCircles(new Map([...graph].filter(([name]) => name.startsWith("stores") || name.startsWith("platform"))))).toEqual([]);
});

it("names each import inside a circle of feature folders, with a file on each side", () => {
  const at = (file: string) => join(root, "features", file);
  const graph = new Map([
    [at("operator/Frame.tsx"), [at("operator/bodies.tsx"), at("shared/Timer.tsx")]],
    [at("operator/bodies.tsx"), [at("judo/Body.tsx")]],
    [at("judo/Body.tsx"), [at("operator/Confirm.tsx"), at("shared/Timer.tsx")]],
    [at("operator/Confirm.tsx"), []],
    [at("shared/Timer.tsx"), []],
    [at("a/x.ts"), [at("b/x.ts")]],
    [at("b/x.ts"), [at("c/x.ts")]],
    [at("c/x.ts"), [at("a/x.ts")]],
    [join(root, "routes/router.tsx"), [at("operator/Frame.tsx")]],
  ]);
  expect(featureCircles(graph)).toEqual(
    expect.arrayContaining([
      ["judo -> operator: judo/Body.tsx imports operator/Confirm.tsx", "operator -> judo: operator/bodies.tsx imports judo/Body.tsx"],
      ["a -> b: a/x.ts imports b/x.ts", "b -> c: b/x.ts imports c/x.ts", "c -> a: c/x.ts imports a/x.ts"],
    ]),
  );
  expect(featureCircles(graph)).toHaveLength(2);
  // With the confirmation moved below both, the operator window composes the screen one way.
  graph.set(at("judo/Body.tsx"), [at("shared/Timer.tsx")]);
  graph.delete(at("a/x.ts"));
  expect(featureCircles(graph)).toEqual([]);
});

it("reads the interface's own modules with their lazy imports", () => {
  const graph = importGraph(root);
  const edges = (file: string) => (graph.get(join(root, file)) ?? []).map((target) => relative(root, target));
  // The router loads each screen lazily; that edge must count, or a screen importing its route is missed.
  expect(edges("routes/router.tsx")).toContain("features/controller/ControllerScreen.tsx");
  expect(edges("main.tsx").length).toBeGreaterThan(0);
}, PARSE_BUDGET_MS);

it("the interface's modules import each other in one direction only", () => {
  const circles = importCircles(importGraph(root)).map((group) => group.map((file) => relative(root, file)).join(" <-> "));
  expect(circles).toEqual([]);
}, PARSE_BUDGET_MS);

it("the feature folders import each other in one direction only, and the match pieces no feature", () => {
  const graph = importGraph(root);
  expect(featureCircles(graph)).toEqual([]);
  // The pieces every match screen and the operator window share stay below all of them.
  const { folders, example } = featureImports(graph);
  expect((folders.get("match") ?? []).map((to) => example.get(`match -> ${to}`))).toEqual([]);
}, PARSE_BUDGET_MS);
