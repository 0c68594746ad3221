import { useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { otherSide, type Side } from "../../../api";
import { useKumiteMatch, useViewingPanelOrientation } from "../../../stores";
import { Frame } from "../Frame";
import { MatchTimer } from "../MatchTimer";
import { useTimerToggledSignal } from "../Announcement";
import { fighterFields, overlayData, placesOf } from "./fighterData";
import { FighterView, FightOverlays } from "./fighters";

function KumiteSideView({ side, place, timeEnded }: { side: Side; place: "left" | "right"; timeEnded: boolean }) {
  const { allowVr, matchKey, ...fields } = useKumiteMatch(
    useShallow((s) => ({ ...fighterFields(s[side], s[otherSide(side)]), allowVr: s[side]?.allowVr ?? true, matchKey: s[side]?.bracketId ?? "" })),
  );
  return <FighterView side={side} place={place} fields={fields} matchKey={matchKey} timeEnded={timeEnded} second={fields.contingent} reviewAllowed={allowVr} />;
}

function KumiteOverlays() {
  const data = useKumiteMatch(
    useShallow((s) => overlayData({ ...s.aka, key: s.aka?.bracketId }, { ...s.ao, key: s.ao?.bracketId })),
  );
  return <FightOverlays data={data} />;
}

/** The kumite board: two sides placed by the orientation, the timer, the overlays. */
export function KumiteLayout() {
  const [timeEnded, setTimeEnded] = useState(false);
  const orientation = useViewingPanelOrientation((s) => s.orientation);
  useTimerToggledSignal();
  const [left, right] = placesOf(orientation);
  return (
    <Frame large timer={<MatchTimer sound onEnded={setTimeEnded} />} overlays={<KumiteOverlays />}>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gridTemplateRows: "minmax(0, 1fr)", gap: "2rem", height: "100%" }}>
        <KumiteSideView side={left} place="left" timeEnded={timeEnded} />
        <KumiteSideView side={right} place="right" timeEnded={timeEnded} />
      </div>
    </Frame>
  );
}
