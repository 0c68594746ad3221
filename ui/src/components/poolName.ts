// How every screen names a pool by its number. The numbers are fixed by the draw: elimination pools
// count from 0, semifinals from 100, the two repechage ladders are 1000 and 1001, the bronze final
// 1002 and anything above it is the final.
export function poolName(pool: number): string {
  if (pool < 100) return `Pool ${pool + 1}`;
  if (pool < 1000) return `Semifinal ${pool - 99}`;
  if (pool === 1000 || pool === 1001) return `Bronze ${pool - 999}`;
  if (pool === 1002) return "Final Bronze";
  return "Final";
}
