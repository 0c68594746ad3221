// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { apiClient } from "../../api";
import { BracketNode } from "./BracketNode";
import { NodeStore, type NodeRecord } from "./nodeStore";

beforeAll(() => apiClient.setBase("https://svc.example/"));
afterEach(() => {
  cleanup();
  delete window.quorvanelTimingMarks;
  performance.clearMarks();
});

const entrant = (athleteId: number): NodeRecord => ({ id: "n", parent_id: "m", match_num: 0, score: 0, athlete_id: athleteId, athlete_name: `Athlete ${athleteId}` });

function drawNode(record: NodeRecord) {
  const store = new NodeStore([record]);
  const view = render(<BracketNode store={store} id={record.id} kind="kumite" aka onOpen={() => {}} />);
  const node = view.container.querySelector<HTMLElement>('[data-node="n"]')!;
  return { store, node, picture: () => node.querySelector("img"), fallback: () => node.querySelector(".bracket-node-fallback") };
}

describe("a bracket node's picture", () => {
  it("shows the fallback for a picture that failed, and tries the next athlete's picture moved into the slot", () => {
    const { store, node, picture, fallback } = drawNode(entrant(1));
    expect(picture()?.getAttribute("src")).toMatch(/\/athletes\/1\/picture\?q=/);
    fireEvent.error(picture()!);
    expect(picture()).toBeNull();
    expect(fallback()).not.toBeNull();

    act(() => void store.update(entrant(2)));
    expect(node.textContent).toContain("Athlete 2");
    expect(picture()?.getAttribute("src")).toMatch(/\/athletes\/2\/picture\?q=/);
    expect(fallback()).toBeNull();
  });

  it("stays hidden until it has loaded, so a failing one never shows the engine's broken-image frame", () => {
    const { picture } = drawNode(entrant(1));
    expect(picture()!.style.visibility).toBe("hidden");
    fireEvent.load(picture()!);
    expect(picture()!.style.visibility).toBe("visible");
  });
});

describe("a bracket node's renders", () => {
  it("subscribes to its record once, however often the record changes", () => {
    const store = new NodeStore([entrant(1)]);
    const subscribe = vi.spyOn(store, "subscribe");
    const view = render(<BracketNode store={store} id="n" kind="kumite" aka onOpen={() => {}} />);
    for (const score of [1, 2, 3]) act(() => void store.update({ ...entrant(1), score }));
    expect(view.container.textContent).toContain("3");
    expect(subscribe).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["leave no timing marks in use", undefined, 0],
    ["leave one mark per render while a test has switched them on", true, 2],
  ])("%s", (_, switched, marks) => {
    window.quorvanelTimingMarks = switched;
    const { store } = drawNode(entrant(1));
    act(() => void store.update(entrant(2)));
    expect(performance.getEntriesByName("bracket-node-render")).toHaveLength(marks);
  });
});
