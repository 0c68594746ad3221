import { useEffect, useMemo, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import type { Side } from "../../../api";
import { useConfig, usePanelMeta, useTimerPanel } from "../../../stores";
import { penaltyRose, scoreBlinks, winnerSide, type AnnouncedSide } from "../rules";
import { playSound } from "../sound";
import { TIMER_TOGGLED, AnnouncementOverlay } from "../Announcement";
import { RestTimerOverlay, WinnerOverlay } from "../overlays";
import { FighterSide, type Place } from "./FighterSide";
import { Picture } from "../Picture";

// What the kumite board and a team bout have in common: a side read as flat values (so a view
// re-draws only when one of them changes), its sounds, the announcement memory and the winner.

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

export const otherSide = (side: Side): Side => (side === "aka" ? "ao" : "aka");

/** The places of the two sides: aka on the left while `orientation` is true. */
export const placesOf = (orientation: boolean): [Side, Side] => (orientation ? ["aka", "ao"] : ["ao", "aka"]);

/**
 * "added-score.wav" when the score rises and "given-penalty.wav" when the penalty moves up, each
 * when its switch is on. The first values are the ones shown when the side is first drawn for its
 * match (`matchKey`): another match's values are no earlier state of this one, so a change of match
 * plays nothing, however its score compares with the last one's.
 */
export function useSignalSounds(score: number, penalty: string | null, matchKey: string): void {
  const { addingScore, addingWarning } = usePanelMeta(
    useShallow((s) => ({ addingScore: s.sounds?.addingScore ?? false, addingWarning: s.sounds?.addingWarning ?? false })),
  );
  const last = useRef({ score, penalty, matchKey });
  useEffect(() => {
    const before = last.current;
    last.current = { score, penalty, matchKey };
    if (before.matchKey !== matchKey) return;
    if (addingScore && score > before.score) playSound("added-score.wav");
    if (addingWarning && penaltyRose(before.penalty, penalty)) playSound("given-penalty.wav");
    // Only the values' own changes count: a switch turned on later plays nothing by itself.
  }, [score, penalty, matchKey]);
}

/** Tells the page's announcement that the timer was started or stopped (and once on first show). */
export function useTimerToggledSignal(): void {
  const end = useTimerPanel((s) => s.end);
  useEffect(() => {
    document.dispatchEvent(new Event(TIMER_TOGGLED));
  }, [end]);
}

interface FighterViewProps {
  side: Side;
  place: Place;
  fields: FighterFields;
  /** Which match (or bout) the side belongs to: its sounds compare values of that match only. */
  matchKey: string;
  timeEnded: boolean;
  /** The second text line. */
  second: string;
  reviewAllowed: boolean;
}

/** One fighting side, drawn from its flat values, with its sounds. */
export function FighterView({ side, place, fields, matchKey, timeEnded, second, reviewAllowed }: FighterViewProps) {
  const useVr = useConfig((s) => s.useVr);
  useSignalSounds(fields.score, fields.penalty, matchKey);
  const photo = fields.photoId !== "" && fields.photoId !== 0 ? <Picture kind="athlete" id={fields.photoId} width="6em" height="9em" /> : null;
  return (
    <FighterSide
      side={side}
      place={place}
      photo={photo}
      review={useVr && reviewAllowed ? { active: fields.vr } : undefined}
      lines={[fields.name, second, fields.school]}
      score={fields.score}
      blink={scoreBlinks({ own: fields.score, other: fields.other, timeEnded, sensu: fields.sensu })}
      sensu={fields.sensu}
      penalty={fields.penalty}
      knockout={fields.knockout}
    />
  );
}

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

/**
 * The overlays of a fought match. Bottom to top: the winner, the announcement and the rest timer on
 * the kumite board; a team bout keeps its winner on top and the rest timer below.
 */
export function FightOverlays({ data, restBelow = false }: { data: MatchOverlayData; restBelow?: boolean }) {
  const sides = useMemo(
    (): Record<Side, AnnouncedSide> => ({
      aka: { score: data.akaScore, sensu: data.akaSensu, penalty: data.akaPenalty, vr: data.akaVr },
      ao: { score: data.aoScore, sensu: data.aoSensu, penalty: data.aoPenalty, vr: data.aoVr },
    }),
    [data.akaScore, data.akaSensu, data.akaPenalty, data.akaVr, data.aoScore, data.aoSensu, data.aoPenalty, data.aoVr],
  );
  const winner = winnerSide(data.akaStatus, data.aoStatus, true);
  const winnerOverlay = winner && <WinnerOverlay side={winner} name={winner === "aka" ? data.akaName : data.aoName} />;
  return (
    <>
      {restBelow ? <RestTimerOverlay /> : winnerOverlay}
      <AnnouncementOverlay sides={sides} matchKey={`${data.akaKey}|${data.aoKey}`} />
      {restBelow ? winnerOverlay : <RestTimerOverlay />}
    </>
  );
}
