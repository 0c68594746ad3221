import type { LocalClass } from "../draw/drawMapping";

/** A stored class as the class screen reads it: the class, its name and rules, and its pools. */
export interface ClassWithPools extends LocalClass {
  name: string;
  referchange_mode: string | null;
  tournaments: { id: string; pool: number }[];
}
