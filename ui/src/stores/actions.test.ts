import { describe, expect, it } from "vitest";
import { kataMatch } from "./kataMatch";
import { kumiteMatch } from "./kumiteMatch";
import { kumiteGroupMatch, type Bout } from "./kumiteGroupMatch";
import { showPanel } from "./panel";
import { dataOf } from "./syncedStore";

// The stores' actions in one window (never started, so nothing reaches a native side).

describe("kataMatch", () => {
  it("a single kata loaded after a team kata keeps the old contingent_id and only the new members", () => {
    const store = kataMatch.use;
    store.getState().setAllValue(() => ({
      aka: { ...store.getState().aka, participant: { name: "West [A]", contingent: "", school: "", contingent_id: 12, members: [{ id: 1, name: "a" }, { id: 2, name: "b" }, { id: 3, name: "c" }] } },
    }));
    store.getState().setAllValue(() => ({
      aka: { ...store.getState().aka, participant: { id: 7, name: "Ann", contingent: "East", school: "S", members: [] } },
    }));
    const participant = store.getState().aka.participant;
    expect(participant.contingent_id).toBe(12);
    expect(participant.members).toEqual([]);
    expect(participant.name).toBe("Ann");
  });

  it("a load without coming matches empties them", () => {
    const store = kataMatch.use;
    store.getState().setAllValue(() => ({ nextMatches: [{ aka: { id: 1, name: "x", contingent: "", school: "", members: [] }, ao: { id: 2, name: "y", contingent: "", school: "", members: [] } }] }));
    expect(store.getState().nextMatches).toHaveLength(1);
    store.getState().setAllValue(() => ({ eventTitle: "Open" }));
    expect(store.getState().nextMatches).toEqual([]);
  });

  it("showing both sides hides the scores", () => {
    kataMatch.use.getState().setShowScore(true);
    kataMatch.use.getState().setShowBoth(true);
    expect(kataMatch.use.getState()).toMatchObject({ showBoth: true, showScore: false });
  });
});

describe("kumiteMatch", () => {
  it("a penalty update without scores keeps the side's scores; given scores replace them", () => {
    const store = kumiteMatch.use;
    store.getState().setValue("aka", () => ({ scores: [1, 2, 3], score: 6 }));
    store.getState().setValue("aka", () => ({ penalty: "c1" }));
    expect(store.getState().aka).toMatchObject({ scores: [1, 2, 3], penalty: "c1", score: 6 });
    store.getState().setValue("aka", () => ({ scores: [1] }));
    expect(store.getState().aka.scores).toEqual([1]);
  });
});

describe("kumiteGroupMatch", () => {
  const bout = (id: string): Bout => {
    const side = { sideId: `${id}-s`, score: 0, scores: [], participant: { id: 1, athlete_id: 0, name: "", contingent: "", school: "" }, vr: false, sensu: false, knockout: false, status: null, penalty: null };
    return { id, match_num: 1, aka: { ...side }, ao: { ...side } };
  };

  it("changing a bout leaves every earlier state's bouts as they were", () => {
    const store = kumiteGroupMatch.use;
    store.getState().addMatch(bout("b1"));
    store.getState().addMatch(bout("b2"));
    const before = store.getState().matches;
    store.getState().setMatchValue("ao", 1, () => ({ scores: ["ippon"], score: 3 }));
    expect(before[1]?.ao.score).toBe(0);
    expect(store.getState().matches[1]?.ao).toMatchObject({ score: 3, scores: ["ippon"] });
    store.getState().deleteMatch(0);
    expect(store.getState().matches.map((m) => m.id)).toEqual(["b2"]);
  });
});

describe("store data", () => {
  it("only the data fields cross windows", () => {
    showPanel.use.getState().toggle();
    expect(dataOf(showPanel.use.getState())).toEqual({ show: true });
    showPanel.use.getState().toggle(true);
    expect(showPanel.use.getState().show).toBe(true);
  });
});
