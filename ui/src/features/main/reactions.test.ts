import { QueryClient } from "@tanstack/react-query";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { answered, startBridgeStandIn, type BridgeStandIn } from "../../testing/bridgeStandIn";
import { isTeamKumite, kataGroupBody, listenToClassChanges, medalBodies } from "./reactions";

describe("pushed bodies", () => {
  it("a kata pool names each node's performer by athlete, else team, else null; no brackets is an empty list", () => {
    const node = (id: string, athlete_id: number | null, contingent_team_id: number | null) => ({
      id, athlete_id, contingent_team_id, kata_tournament_id: "p", match_num: 0, parent_id: "f", lft_uuid: null, rgt_uuid: null, total_score: 3,
    });
    const body = kataGroupBody({ id: "p", event_class_id: 3, pool: 10000, checksum: "c", finalized: true, brackets: [node("a", 7, 2), node("b", null, 2), node("c", null, null)] });
    expect(Object.keys(body)).toEqual(["id", "event_class_id", "pool", "checksum", "brackets"]);
    expect(body.brackets.map((entry) => entry.participant_id)).toEqual([7, 2, null]);
    expect(Object.keys(body.brackets[0] ?? {})).toEqual(["id", "participant_id", "kata_tournament_id", "match_num", "parent_id", "lft_uuid", "rgt_uuid"]);
    expect(kataGroupBody({ id: "p", event_class_id: 3, pool: 0, checksum: "c" }).brackets).toEqual([]);
  });

  it("medals carry their type_ as type, in the payload's order", () => {
    expect(medalBodies([{ id: "x", awardee_id: 4, event_class_id: 3, category: "group", type_: 2, athlete_name: "n" }])).toEqual([
      { awardee_id: 4, event_class_id: 3, category: "group", type: 2 },
    ]);
  });

  it.each([
    [{ id: 1, type_: "kumite", category: "group" }, true],
    [{ id: 1, type_: "kumite", category: "single" }, false],
    [{ id: 1, type_: "kata", category: "group" }, false],
  ])("%j is team kumite: %s", (cls, team) => expect(isTeamKumite(cls)).toBe(team));
});

describe("registering the reactions", () => {
  let bridge: BridgeStandIn;
  beforeAll(async () => {
    bridge = await startBridgeStandIn();
  });
  afterAll(() => bridge.close());

  // Listeners the native side holds for this window: registered minus removed, by event.
  const held = () => {
    const count = new Map<string, number>();
    for (const { command, args, answer } of bridge.calls) {
      const event = String(args.event);
      if (command === "plugin:event|listen" && answer && "value" in answer) {
        count.set(event, (count.get(event) ?? 0) + 1);
      } else if (command === "plugin:event|unlisten") {
        count.set(event, (count.get(event) ?? 0) - 1);
      }
    }
    return Object.fromEntries([...count].filter(([, n]) => n !== 0));
  };
  // Removal calls are not awaited by the page; they are waited for here.
  const noneHeld = () => vi.waitFor(() => expect(held()).toEqual({}), { timeout: 2000 });

  it("a refused registration leaves no listener behind; a later mount holds each once, and unmounting removes them", async () => {
    let id = 0;
    let refuse = true;
    bridge.answer(({ command, args }) => {
      if (command !== "plugin:event|listen") return answered();
      if (args.event === "delete-tournament" && refuse) return { status: 403, text: "not allowed" };
      return answered(++id);
    });
    await expect(listenToClassChanges(new QueryClient())).rejects.toBe("bridge answered 403: not allowed");
    await noneHeld();

    refuse = false;
    const stop = await listenToClassChanges(new QueryClient());
    expect(held()).toEqual({ "change-tournament": 1, "delete-tournament": 1, "change-medal-awardees": 1 });
    stop();
    await noneHeld();
  });
});
