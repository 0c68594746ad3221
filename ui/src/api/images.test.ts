import { expect, it } from "vitest";
import { apiClient } from "./client";
import { athletePicture, contingentLogo, eventThumbnail } from "./images";

it("builds picture addresses on the service base, each with a fresh q", () => {
  apiClient.setBase("https://svc.example/");
  const first = new URL(athletePicture(5));
  const second = new URL(athletePicture(5));
  expect(first.pathname).toBe("/athletes/5/picture");
  expect(first.searchParams.get("q")).not.toBe(second.searchParams.get("q"));
  expect(Number(first.searchParams.get("q"))).toBeLessThanOrEqual(99_999_999);
  expect(contingentLogo(3)).toMatch(/^https:\/\/svc\.example\/contingents\/3\/logo\?q=\d+$/);
  expect(eventThumbnail(9)).toBe("https://svc.example/events/9/thumbnail");
});
