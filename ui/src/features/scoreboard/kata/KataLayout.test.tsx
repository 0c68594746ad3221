// @vitest-environment jsdom
import "../../../testing/componentPage";
import { beforeAll, expect, it } from "vitest";
import { render, screen, within } from "@testing-library/react";
import { apiClient } from "../../../api";
import { kataMatch, panelWindow, showPanel } from "../../../stores";
import type { KataBracketInformation, KataSideNode } from "../../kata/record";
import { reloadedKataMatch } from "../../kata/sides";
import { KataLayout } from "./KataLayout";

beforeAll(() => {
  apiClient.setBase("https://svc.example/");
  panelWindow.use.getState().setType("kata");
  showPanel.use.getState().toggle(true);
});

const teamSide = (id: string, contingentId: number): KataSideNode => ({
  id,
  team: { name: `T${contingentId}`, contingent_name: `C${contingentId}`, contingent_id: contingentId, members: [{ id: contingentId * 10, athlete_name: "Ann", performs: true }] },
});
const undecided = (id: string): KataSideNode => ({ id, match_num: 7 });

const teamMatch = (aka: KataSideNode, ao: KataSideNode): KataBracketInformation => ({
  bracket: { id: "m", match_num: 1, aka, ao },
  upcomings: [],
  event_class: { id: 1, name: "Team Kata", category: "group" },
  tournament: { pool: 0 },
  cancelable: false,
});

const logoPath = (card: HTMLElement) => {
  const logo = card.querySelector('img[alt="Contingent logo"]');
  return logo === null ? null : new URL(logo.getAttribute("src") ?? "").pathname;
};

it.each([
  ["aka", teamMatch(undecided("a2"), teamSide("o2", 6)), { aka: null, ao: "/contingents/6/logo" }],
  ["ao", teamMatch(teamSide("a2", 6), undecided("o2")), { aka: "/contingents/6/logo", ao: null }],
] as const)("a team side without its team shows no logo after a decided match (%s waits)", (waiting, next, logos) => {
  const store = kataMatch.use;
  store.getState().setAllValue((state) => reloadedKataMatch(teamMatch(teamSide("a1", 4), teamSide("o1", 5)), state, 5));
  store.getState().setAllValue((state) => reloadedKataMatch(next, state, 5));
  store.getState().setShowBoth(true);
  expect(store.getState()[waiting].participant.contingent_id).toBeNull();

  render(<KataLayout />);
  const cards = { aka: screen.getByTestId("kata-card-aka"), ao: screen.getByTestId("kata-card-ao") };
  expect({ aka: logoPath(cards.aka), ao: logoPath(cards.ao) }).toEqual(logos);
  expect(within(cards[waiting]).getByLabelText("No logo")).toBeTruthy();
});
