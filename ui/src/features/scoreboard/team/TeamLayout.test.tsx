// @vitest-environment jsdom
import "../../../testing/componentPage";
import { afterAll, beforeAll, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { apiClient } from "../../../api";
import { kumiteGroupMatch, panelWindow, showPanel } from "../../../stores";
import { startBridgeStandIn, type BridgeStandIn } from "../../../testing/bridgeStandIn";
import { addBout } from "../../team-kumite/actions";
import { teamMatchOf, type TeamMatchInformation } from "../../team-kumite/teamMatch";
import { TeamLayout } from "./TeamLayout";

let bridge: BridgeStandIn;
beforeAll(async () => {
  bridge = await startBridgeStandIn();
  apiClient.setBase("https://svc.example/");
  panelWindow.use.getState().setType("kumite_group");
  showPanel.use.getState().toggle(true);
});
afterAll(() => bridge.close());

// Each member's row id is another athlete's id: only the athlete id names the right photo.
const member = (rowId: number, athleteId: number, name: string) => ({ id: rowId, athlete_id: athleteId, athlete_name: name, athlete_school: "Dojo" });
const akaMember = member(7, 3, "Ann");
const aoMember = member(8, 4, "Bea");

const storedSide = (m: typeof akaMember) => ({ athlete_team_id: m.id, athlete_team: m, status: null, c1: null, score: 0, scores: [] });
const answer = (stored: boolean): TeamMatchInformation => ({
  bracket: {
    id: "m",
    match_num: 1,
    matches: stored ? [{ id: "b1", match_num: 1, lft_side_id: "s1", lft_side: storedSide(akaMember), rgt_side_id: "s2", rgt_side: storedSide(aoMember) }] : [],
    aka: { id: "a", team_id: 1, team: { contingent_id: 11, contingent_name: "North", name: "A", members: [akaMember] } },
    ao: { id: "o", team_id: 2, team: { contingent_id: 12, contingent_name: "West", name: "B", members: [aoMember] } },
  },
  event_class: { id: 1, name: "Team Kumite" },
  tournament: { pool: 0 },
});

// A photo stays unseen until it has loaded, so it is found by its text rather than by its role.
const photoPaths = () => [...document.querySelectorAll('img[alt="Photo"]')].map((img) => new URL(img.getAttribute("src") ?? "").pathname).sort();

it.each([
  ["a stored bout", true],
  ["a bout added at the match", false],
])("%s shows its athletes' photos, and the database still names the member rows", async (_bout, stored) => {
  const store = kumiteGroupMatch.use;
  store.getState().setValueAll(() => teamMatchOf(answer(stored)));
  if (!stored) {
    const { aka, ao } = store.getState();
    await addBout({ aka: aka.participant.members[0]!, ao: ao.participant.members[0]! });
    const sent = bridge.calls.find((call) => call.command === "add_kumite_group_match")?.args.data as Record<string, { athlete_team_id: number }>;
    expect([sent.lft_side?.athlete_team_id, sent.rgt_side?.athlete_team_id]).toEqual([7, 8]);
  }
  expect(store.getState().matches.map((bout) => [bout.aka.participant.id, bout.ao.participant.id])).toEqual([[7, 8]]);
  store.getState().setActiveMatch(0);

  render(<TeamLayout />);
  expect(photoPaths()).toEqual(["/athletes/3/picture", "/athletes/4/picture"]);
});
