// The columns of a pool's bracket, computed once per arrival of its nodes. A column is a list of
// slots from the top; a slot holds a node id or is empty (null) and keeps its place so that every
// node stands at the middle height of its two children.

export interface TreeNode {
  id: string;
  parent_id?: string | null;
  lft_uuid?: string | null;
  rgt_uuid?: string | null;
  match_num?: number | null;
}

export type Slot = string | null;

export interface BracketLayout {
  /** Repechage ladders are drawn as a staircase, the rest as a levelled tree. */
  ladder: boolean;
  /** Left to right: the first matches first, the final alone at the right. */
  columns: Slot[][];
}

const LADDER_POOLS = new Set([1000, 1001]);

export function bracketRounds(pool: number, nodes: readonly TreeNode[]): BracketLayout {
  const ladder = LADDER_POOLS.has(pool);
  const final = nodes.find((node) => node.parent_id === null || node.parent_id === undefined);
  if (!final) return { ladder, columns: [] };
  if (nodes.length === 1) return { ladder, columns: [[final.id]] };

  const byId = new Map(nodes.map((node) => [node.id, node]));
  const child = (id: string | null | undefined): TreeNode | null => (id ? (byId.get(id) ?? null) : null);

  if (ladder) {
    const columns: Slot[][] = [[final.id]];
    // A ladder climbs one match at a time: each match's left child is the match below it.
    for (let head = final; (head.match_num ?? 0) > 0; ) {
      const left = child(head.lft_uuid);
      if (!left || columns.length > nodes.length) break;
      columns.push([left.id, child(head.rgt_uuid)?.id ?? null]);
      head = left;
    }
    return { ladder, columns: columns.reverse() };
  }

  // Deeper trees than four levels are laid out by the same rule: a large pool shows all its nodes.
  const depth = Math.floor(Math.log2(nodes.length));
  const levels: (TreeNode | null)[][] = [[final]];
  for (let level = 1; level <= depth; level += 1) {
    levels.push((levels[level - 1] ?? []).flatMap((parent) => (parent ? [child(parent.lft_uuid), child(parent.rgt_uuid)] : [null, null])));
  }
  return { ladder, columns: levels.reverse().map((level) => level.map((node) => node?.id ?? null)) };
}

/** The kata total as a node shows it: small counts as they stand, points with two decimals. */
export function kataTotal(total: number | null | undefined): string {
  if (total === null || total === undefined) return "0";
  return total > 0 && total < 10 ? String(total) : total.toFixed(2);
}
