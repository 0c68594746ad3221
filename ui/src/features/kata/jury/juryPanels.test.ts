import { describe, expect, it } from "vitest";
import type { KataSide } from "../../../stores";
import { loadPanels, seatsOf, sidePanels, storeParticipant } from "./juryPanels";

describe("the panels a match load sends", () => {
  const scores = [
    { jury: 2, tech: 8.1, locked: true },
    { jury: 5, tech: null, locked: false },
  ];

  it("an athlete side: every seat, stored scores in tenths, 70 unlocked elsewhere, with the kata", () => {
    const panels = loadPanels({ athlete_name: "Aiko", athlete_contingent: "North", athlete_school: null, kata: "12. Enpi", scores }, "single");
    expect(panels.map((p) => p.jury)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(panels.map((p) => [p.score, p.locked])).toEqual([[70, false], [81, true], [70, false], [70, false], [0, false], [70, false], [70, false]]);
    for (const panel of panels) {
      expect(panel).toMatchObject({ color: "aka", kata: "12. Enpi", participant: { type: "SingleParticipant", name: "Aiko", contingent: "North", school: "" } });
    }
  });

  it.each([
    {
      name: "a team side names its performing members",
      team: { name: "A", contingent_name: "North", members: [{ athlete_name: "M1", performs: true }, { athlete_name: "M2", performs: false }, { athlete_name: "M3", performs: true }] },
      participant: { type: "TeamParticipant", name: "North [A]", members: ["M1", "M3"] },
    },
    { name: "a team side not decided yet names nobody", team: null, participant: { type: "TeamParticipant", name: "", members: [] } },
  ])("$name", ({ team, participant }) => {
    const [first] = loadPanels({ team, kata: null }, "group");
    expect(first).toMatchObject({ participant, kata: "", score: 70, locked: false });
  });
});

describe("the panels of a side from the store", () => {
  const side: KataSide = {
    bracketId: "b",
    totalScore: null,
    kata: "12. Enpi",
    status: null,
    participant: {
      name: "North [A]",
      contingent: "",
      school: "",
      members: [
        { id: 1, name: "M1", performs: true },
        { id: 2, name: "M2", performs: false },
      ],
    },
    scores: [{ id: "s1", value: 81, locked: true }, ...Array.from({ length: 6 }, () => ({ id: null, value: null, locked: false }))],
  };

  it("each jury gets its seat, 70 for an empty one, and no kata", () => {
    const panels = sidePanels(side, "ao", storeParticipant(side, "team"), seatsOf(5));
    expect(panels.map((p) => [p.jury, p.score, p.locked])).toEqual([[1, 81, true], [2, 70, false], [3, 70, false], [4, 70, false], [5, 70, false]]);
    expect(panels[0]).toEqual({ color: "ao", jury: 1, score: 81, locked: true, participant: { type: "TeamParticipant", name: "North [A]", members: ["M1"] } });
  });

  it("a single participant keeps its contingent and school", () => {
    expect(storeParticipant({ ...side, participant: { name: "Aiko", contingent: "North", school: "Dojo" } }, "single")).toEqual({
      type: "SingleParticipant", name: "Aiko", contingent: "North", school: "Dojo",
    });
  });
});
