// Which follow-up pools the class screen offers to draw, from the pools the class has and its
// repechage settings.

export interface SubPoolItem {
  label: string;
  pool: number;
}

export interface SubPoolTerms {
  /** Pool numbers of the class. */
  pools: readonly number[];
  referchangeMode: string | null | undefined;
  /** The event's tournament system. */
  tournamentSystem: string | null | undefined;
}

export function subPoolItems({ pools, referchangeMode, tournamentSystem }: SubPoolTerms): SubPoolItem[] {
  // Only elimination pools and semifinals feed the later rounds; ladders and finals do not count.
  const feeding = pools.filter((pool) => pool < 1000).length;
  const repechage = Boolean(referchangeMode) && tournamentSystem === "referchange";
  const items: SubPoolItem[] = [];
  if (feeding >= 4) items.push({ label: "Draw Semifinal 1", pool: 100 }, { label: "Draw Semifinal 2", pool: 101 });
  if (repechage) items.push({ label: "Draw Repechage 1", pool: 1000 }, { label: "Draw Repechage 2", pool: 1001 });
  if (referchangeMode === "single") items.push({ label: "Draw Bronze Final", pool: 1002 });
  if (feeding >= 2) items.push({ label: "Draw Final", pool: 10000 });
  return items;
}
