import { memo, useMemo, useState } from "react";
import { athletePicture, contingentLogo } from "../../api";
import type { MatchKind } from "../../routes/searchParams";
import { kataTotal } from "./bracketRounds";
import { useNodeRecord, type NodeRecord, type NodeStore } from "./nodeStore";
import { usePicturesLetIn } from "./pictureGate";
import { timingMark } from "./timingMarks";
import "./poolTree.css";

interface TeamRecord {
  contingent_id?: number | null;
  contingent_name?: string | null;
  name?: string | null;
}

const text = (value: unknown): string => (value === null || value === undefined ? "" : String(value));

/**
 * A picture from the service, with its fallback icon when it cannot be had. What is known of the
 * picture belongs to its address: another athlete moved into the slot brings a new address, whose
 * picture is tried afresh. The picture is shown only once it has loaded, so that a failing one never
 * paints the engine's own broken-image frame before its fallback takes its place. Until the tree lets
 * its pictures in, the slot stands empty, as a loading picture would.
 */
function Picture({ address, kind }: { address: string | null; kind: "athlete" | "team" }) {
  const [known, setKnown] = useState<{ address: string; loaded: boolean } | null>(null);
  const letIn = usePicturesLetIn();
  const state = known !== null && known.address === address ? (known.loaded ? "loaded" : "failed") : "loading";
  if (address === null || state === "failed") {
    return (
      <span className="bracket-node-picture">
        <span className="bracket-node-fallback" data-kind={kind} aria-hidden />
      </span>
    );
  }
  if (!letIn) return <span className="bracket-node-picture" />;
  return (
    <span className="bracket-node-picture">
      {/* Fetched once near the view: a big tree's pictures would otherwise all be asked for at
          once, and their answers hold up the first frame of the tree. */}
      <img
        src={address}
        alt=""
        loading="lazy"
        decoding="async"
        onLoad={() => setKnown({ address, loaded: true })}
        onError={() => setKnown({ address, loaded: false })}
        style={{ aspectRatio: kind === "athlete" ? "2 / 3" : "1 / 1", visibility: state === "loaded" ? "visible" : "hidden" }}
      />
    </span>
  );
}

// Each line takes its name's direction, so a right-to-left name is cut at its end; a team's two
// names are isolated from each other (the contingent's sets the line's), so the brackets stay with the
// team's own name.
function AthleteLines({ record }: { record: NodeRecord }) {
  return (
    <span className="bracket-node-lines">
      <span dir="auto" className="bracket-node-line bracket-node-name">
        {text(record.athlete_name)}
      </span>
      <span dir="auto" className="bracket-node-line bracket-node-contingent">
        {text(record.athlete_contingent)}
      </span>
      <span dir="auto" className="bracket-node-line bracket-node-school">
        {text(record.athlete_school)}
      </span>
    </span>
  );
}

function TeamLine({ team }: { team: TeamRecord | null | undefined }) {
  if (!team) return <span />;
  return (
    <span dir="auto" className="bracket-node-line bracket-node-name">
      {text(team.contingent_name)} (<bdi>{text(team.name)}</bdi>)
    </span>
  );
}

interface NodeProps {
  store: NodeStore;
  id: string;
  kind: MatchKind;
  /** Colour by position from the top of its column: even aka, odd ao. */
  aka: boolean;
  onOpen: (kind: MatchKind, id: string) => void;
}

/** One slot's participant. Subscribes to its own record only; the tree never re-renders it. */
export const BracketNode = memo(function BracketNode({ store, id, kind, aka, onOpen }: NodeProps) {
  const record = useNodeRecord(store, id);
  timingMark("bracket-node-render", id);

  const isTeam = kind === "kumite_group" || (kind === "kata" && record?.type_ !== "athlete");
  const team = record?.team as TeamRecord | null | undefined;
  // A new address for every record drawn, so the picture is fetched anew and never cached.
  const picture = useMemo(() => {
    if (!record) return null;
    if (isTeam) return team?.contingent_id != null ? contingentLogo(team.contingent_id) : null;
    return record.athlete_id != null ? athletePicture(record.athlete_id as number) : null;
  }, [record, isTeam, team]);
  if (!record) return null;

  const matchNum = typeof record.match_num === "number" ? record.match_num : null;
  const enabled = matchNum !== null && matchNum !== 0;
  const score = kind === "kata" ? kataTotal(record.total_score as number | null) : text(record.score ?? 0);
  const showsMatchTab = enabled && !(kind === "kata" && isTeam);

  return (
    <button
      type="button"
      className="bracket-node"
      data-node={id}
      data-side={aka ? "aka" : "ao"}
      aria-disabled={!enabled}
      onClick={enabled ? () => onOpen(kind, id) : undefined}
    >
      <span className="bracket-node-parts">
        {record.parent_id != null && <span className="bracket-node-score">{score}</span>}
        <Picture address={picture} kind={isTeam ? "team" : "athlete"} />
        {isTeam ? <TeamLine team={team} /> : <AthleteLines record={record} />}
      </span>
      {showsMatchTab && <span className="bracket-node-match">{matchNum}</span>}
    </button>
  );
});
