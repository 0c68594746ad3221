// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { kumiteGroupMatch } from "../../stores";
import { TeamKumiteBody } from "./TeamKumiteBody";
import { teamMatchOf, type TeamMatchInformation } from "./teamMatch";

afterEach(cleanup);

// What jsdom lacks and the component kit asks for.
window.matchMedia ??= (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
window.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

const team = { contingent_id: 1, contingent_name: "North", name: "A", members: [{ id: 11, athlete_name: "Ann", athlete_school: "Dojo" }] };
const answer = (aka: typeof team | null, ao: typeof team | null): TeamMatchInformation => ({
  bracket: { id: "m", match_num: 1, matches: [], aka: { id: "a", team: aka }, ao: { id: "o", team: ao } },
  event_class: { id: 1, name: "Team" },
  tournament: { pool: 0 },
});

it.each([
  ["ao", answer(team, null), "AO waits"],
  ["aka", answer(null, team), "AKA waits"],
  ["both", answer(null, null), "AKA and AO wait"],
])("a match without its %s team says so and offers no bout and no decision", (_side, info, notice) => {
  kumiteGroupMatch.use.getState().setValueAll(() => teamMatchOf(info));
  render(
    <MantineProvider>
      <TeamKumiteBody info={info} />
    </MantineProvider>,
  );
  expect(screen.getByRole("alert").textContent).toContain(notice);
  expect(screen.queryByLabelText("New bout")).toBeNull();
  expect(screen.queryByRole("button", { name: "Winner" })).toBeNull();
});

it("a match with both teams offers the new bout and the decision, without the notice", () => {
  const info = answer(team, team);
  kumiteGroupMatch.use.getState().setValueAll(() => teamMatchOf(info));
  render(
    <MantineProvider>
      <TeamKumiteBody info={info} />
    </MantineProvider>,
  );
  expect(screen.queryByRole("alert")).toBeNull();
  expect(screen.getByLabelText("New bout")).toBeTruthy();
  expect(screen.getAllByRole("button", { name: "Winner" })).toHaveLength(2);
});
