import { useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { otherSide, type Side } from "../../../api";
import { useKumiteGroupMatch, useViewingPanelOrientation, type Bout, type KumiteGroupMatchData } from "../../../stores";
import { Frame } from "../Frame";
import { MatchTimer } from "../MatchTimer";
import { Picture } from "../Picture";
import { WinnerOverlay } from "../overlays";
import { scoreBlinks, winnerSide } from "../rules";
import { FighterSide, type Place } from "../kumite/FighterSide";
import { useTimerToggledSignal } from "../Announcement";
import { fighterFields, overlayData, placesOf } from "../kumite/fighterData";
import { FighterView, FightOverlays } from "../kumite/fighters";

const chosenBout = (s: KumiteGroupMatchData): Bout | undefined =>
  s.active_match === null || s.active_match === undefined ? undefined : s.matches?.[s.active_match];

interface PlacedProps {
  side: Side;
  place: Place;
  timeEnded: boolean;
}

/** A side of the chosen bout: the athlete's photo and name, the team's name, the athlete's school. */
function BoutSideView({ side, place, timeEnded }: PlacedProps) {
  const { team, matchKey, ...fields } = useKumiteGroupMatch(
    useShallow((s) => {
      const bout = chosenBout(s);
      return {
        ...fighterFields(bout?.[side], bout?.[otherSide(side)]),
        // A bout side's id is the member's team row, which is no athlete's id: the photo is the athlete's.
        photoId: bout?.[side]?.participant?.athlete_id ?? "",
        team: s[side]?.participant?.name ?? "",
        matchKey: bout?.[side]?.sideId ?? "",
      };
    }),
  );
  return <FighterView side={side} place={place} fields={fields} matchKey={matchKey} timeEnded={timeEnded} second={team} reviewAllowed />;
}

/** A whole team: its contingent's logo, its name and the bouts it has won. */
function TeamSideView({ side, place, timeEnded }: PlacedProps) {
  const team = useKumiteGroupMatch(
    useShallow((s) => ({
      score: s[side]?.score ?? 0,
      other: s[otherSide(side)]?.score ?? 0,
      id: s[side]?.participant?.id ?? "",
      contingentId: s[side]?.participant?.contingentId ?? 0,
      name: s[side]?.participant?.name ?? "",
    })),
  );
  const logo = team.id !== "" && team.id !== 0 ? <Picture kind="contingent" id={team.contingentId} width="9em" height="6em" /> : null;
  return (
    <FighterSide
      side={side}
      place={place}
      photo={logo}
      lines={[team.name]}
      score={team.score}
      blink={scoreBlinks({ own: team.score, other: team.other, timeEnded })}
    />
  );
}

function BoutOverlays() {
  const data = useKumiteGroupMatch(
    useShallow((s) => {
      const bout = chosenBout(s);
      return overlayData(bout && { ...bout.aka, key: bout.aka?.sideId }, bout && { ...bout.ao, key: bout.ao?.sideId });
    }),
  );
  return <FightOverlays data={data} restBelow />;
}

function TeamWinner() {
  const { aka, ao, akaName, aoName } = useKumiteGroupMatch(
    useShallow((s) => ({
      aka: s.aka?.status ?? null,
      ao: s.ao?.status ?? null,
      akaName: s.aka?.participant?.name ?? "",
      aoName: s.ao?.participant?.name ?? "",
    })),
  );
  const winner = winnerSide(aka, ao, false);
  return winner && <WinnerOverlay side={winner} name={winner === "aka" ? akaName : aoName} />;
}

/** The team kumite board: the chosen bout like a kumite match, else the two teams. */
export function TeamLayout() {
  const [timeEnded, setTimeEnded] = useState(false);
  const orientation = useViewingPanelOrientation((s) => s.orientation);
  const bout = useKumiteGroupMatch((s) => (chosenBout(s) === undefined ? null : s.active_match));
  const boutChosen = bout !== null;
  useTimerToggledSignal();
  const [left, right] = placesOf(orientation);
  // A side is drawn anew for another bout, so its sounds start from that bout's values.
  const SideView = boutChosen ? BoutSideView : TeamSideView;
  return (
    <Frame
      large
      timer={<MatchTimer sound invisible={!boutChosen} onEnded={setTimeEnded} />}
      overlays={boutChosen ? <BoutOverlays /> : <TeamWinner />}
    >
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gridTemplateRows: "minmax(0, 1fr)", gap: "2rem", height: "100%" }}>
        <SideView key={`${left}-${bout}`} side={left} place="left" timeEnded={timeEnded} />
        <SideView key={`${right}-${bout}`} side={right} place="right" timeEnded={timeEnded} />
      </div>
    </Frame>
  );
}

