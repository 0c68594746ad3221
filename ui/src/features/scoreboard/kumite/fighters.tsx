import { useMemo } from "react";
import type { Side } from "../../../api";
import { useConfig } from "../../../stores";
import { scoreBlinks, winnerSide, type AnnouncedSide } from "../rules";
import { AnnouncementOverlay } from "../Announcement";
import { RestTimerOverlay, WinnerOverlay } from "../overlays";
import { FighterSide, type Place } from "./FighterSide";
import { Picture } from "../Picture";
import type { FighterFields, MatchOverlayData } from "./fighterData";
import { useSignalSounds } from "./signalSounds";

// What the kumite board and a team bout draw alike: a fighting side with its sounds, and the
// overlays of a fought match (the announcement memory and the winner).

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
