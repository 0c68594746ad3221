// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { MarkButtons, PenaltyLadder, PointPanel } from "./controls";

afterEach(cleanup);

window.matchMedia ??= (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;

it("the point panel hands over the kind pressed and the newest record of a kind, whose remove button is off without one", () => {
  const onAdd = vi.fn();
  const onRemove = vi.fn();
  const scores = [
    { id: "b", score: "yuko", time: 0 },
    { id: "a", score: "ippon", time: 0 },
  ];
  render(
    <MantineProvider>
      <PointPanel side="aka" score={4} scores={scores} mirrored={false} onAdd={onAdd} onRemove={onRemove} />
    </MantineProvider>,
  );
  expect(screen.getByLabelText("aka score").textContent).toBe("4");
  expect((screen.getByRole("button", { name: "aka -2" }) as HTMLButtonElement).disabled).toBe(true);
  fireEvent.click(screen.getByRole("button", { name: "aka -3" }));
  expect(onRemove.mock.calls[0]?.[0]).toEqual(scores[1]);
  fireEvent.click(screen.getByRole("button", { name: "Waza-ari" }));
  expect(onAdd.mock.calls[0]?.[0]).toMatchObject({ kind: "wazaari", points: 2 });
});

it("without video review there is no VR mark, and the ladder lights up to the penalty held", () => {
  const onPress = vi.fn();
  render(
    <MantineProvider>
      <MarkButtons marks={{ sensu: true, vr: false, knockout: false }} useVr={false} mirrored onToggle={() => undefined} />
      <PenaltyLadder penalty="c2" onPress={onPress} />
    </MantineProvider>,
  );
  expect(screen.queryByRole("button", { name: "VR" })).toBeNull();
  expect(screen.getByRole("button", { name: "Sensu" }).getAttribute("aria-pressed")).toBe("true");
  const lit = ["C1", "C2", "C3", "HC", "H"].filter((name) => screen.getByRole("button", { name }).getAttribute("aria-pressed") === "true");
  expect(lit).toEqual(["C1", "C2"]);
  fireEvent.click(screen.getByRole("button", { name: "C1" }));
  expect(onPress).toHaveBeenLastCalledWith("c1");
});
