import type { Side } from "../../../api";

// What the kumite board and a team bout read of a side, as flat values: a view re-draws only when
// one of them changes.

/** The fields of a kumite side or a bout side that the board reads. */
export interface FighterData {
  score?: number;
  sensu?: boolean;
  penalty?: string | null;
  vr?: boolean;
  knockout?: boolean;
  status?: string | null;
  participant?: { id?: number | string; name?: string; contingent?: string; school?: string };
}

export interface FighterFields {
  score: number;
  other: number;
  sensu: boolean;
  penalty: string | null;
  vr: boolean;
  knockout: boolean;
  photoId: number | string;
  name: string;
  contingent: string;
  school: string;
}

/** Missing fields read as their defaults. */
export function fighterFields(own: FighterData | undefined, other: FighterData | undefined): FighterFields {
  const p = own?.participant ?? {};
  return {
    score: own?.score ?? 0,
    other: other?.score ?? 0,
    sensu: own?.sensu ?? false,
    penalty: own?.penalty ?? null,
    vr: own?.vr ?? false,
    knockout: own?.knockout ?? false,
    photoId: p.id ?? "",
    name: p.name ?? "",
    contingent: p.contingent ?? "",
    school: p.school ?? "",
  };
}

/** The places of the two sides: aka on the left while `orientation` is true. */
export const placesOf = (orientation: boolean): [Side, Side] => (orientation ? ["aka", "ao"] : ["ao", "aka"]);

export interface MatchOverlayData {
  akaKey: string;
  aoKey: string;
  akaStatus: string | null;
  aoStatus: string | null;
  akaName: string;
  aoName: string;
  akaScore: number;
  aoScore: number;
  akaSensu: boolean;
  aoSensu: boolean;
  akaPenalty: string | null;
  aoPenalty: string | null;
  akaVr: boolean;
  aoVr: boolean;
}

/** The flat values the overlays of a fought match read; `key` names the side's node. */
export function overlayData(aka: (FighterData & { key?: string }) | undefined, ao: (FighterData & { key?: string }) | undefined): MatchOverlayData {
  return {
    akaKey: aka?.key ?? "",
    aoKey: ao?.key ?? "",
    akaStatus: aka?.status ?? null,
    aoStatus: ao?.status ?? null,
    akaName: aka?.participant?.name ?? "",
    aoName: ao?.participant?.name ?? "",
    akaScore: aka?.score ?? 0,
    aoScore: ao?.score ?? 0,
    akaSensu: aka?.sensu ?? false,
    aoSensu: ao?.sensu ?? false,
    akaPenalty: aka?.penalty ?? null,
    aoPenalty: ao?.penalty ?? null,
    akaVr: aka?.vr ?? false,
    aoVr: ao?.vr ?? false,
  };
}
