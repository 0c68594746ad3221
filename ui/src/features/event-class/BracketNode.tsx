import { memo, useMemo, useState } from "react";
import { IconShieldFilled, IconUserFilled } from "@tabler/icons-react";
import { athletePicture, contingentLogo } from "../../api";
import { PRIMARY_TEXT } from "../../components/theme";
import type { MatchKind } from "../../routes/searchParams";
import { kataTotal } from "./bracketRounds";
import { useNodeRecord, type NodeRecord, type NodeStore } from "./nodeStore";

export const AKA = "oklch(25.8% 0.092 26.042)";
export const AO = "oklch(28.2% 0.091 267.935)";
const MATCH_TAB = "oklch(27.9% 0.041 260.031)";

export const NODE_WIDTH = "24rem";
export const NODE_HEIGHT = "6rem";

interface TeamRecord {
  contingent_id?: number | null;
  contingent_name?: string | null;
  name?: string | null;
}

const text = (value: unknown): string => (value === null || value === undefined ? "" : String(value));

/** A picture from the service, with its fallback icon when it cannot be had. */
function Picture({ address, kind }: { address: string | null; kind: "athlete" | "team" }) {
  const [failed, setFailed] = useState(false);
  const frame = { height: "100%", width: "3rem", flex: "0 0 3rem", display: "flex", alignItems: "center", justifyContent: "center" } as const;
  if (address === null || failed) {
    const Icon = kind === "athlete" ? IconUserFilled : IconShieldFilled;
    return (
      <span style={frame}>
        <Icon color="white" size={36} aria-hidden />
      </span>
    );
  }
  return (
    <span style={frame}>
      <img
        src={address}
        alt=""
        onError={() => setFailed(true)}
        style={{ height: "100%", width: "3rem", objectFit: "contain", aspectRatio: kind === "athlete" ? "2 / 3" : "1 / 1" }}
      />
    </span>
  );
}

function AthleteLines({ record }: { record: NodeRecord }) {
  const line = { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" } as const;
  return (
    <span style={{ display: "flex", flexDirection: "column", minWidth: 0 }}>
      <span style={{ ...line, color: PRIMARY_TEXT }}>{text(record.athlete_name)}</span>
      <span style={{ ...line, fontWeight: 400 }}>{text(record.athlete_contingent)}</span>
      <span style={{ ...line, fontStyle: "italic" }}>{text(record.athlete_school)}</span>
    </span>
  );
}

function TeamLine({ team }: { team: TeamRecord | null | undefined }) {
  if (!team) return <span />;
  return (
    <span style={{ color: PRIMARY_TEXT, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
      {text(team.contingent_name)} ({text(team.name)})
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
  performance.mark("bracket-node-render", { detail: id });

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
      data-node={id}
      aria-disabled={!enabled}
      onClick={enabled ? () => onOpen(kind, id) : undefined}
      style={{
        position: "relative",
        width: NODE_WIDTH,
        height: NODE_HEIGHT,
        flex: "0 0 auto",
        borderRadius: "0.75rem",
        border: "none",
        background: aka ? AKA : AO,
        color: "white",
        fontWeight: 700,
        textAlign: "left",
        display: "flex",
        flexDirection: "row",
        alignItems: "center",
        gap: "1.25rem",
        padding: "0.75rem 1.25rem",
        cursor: enabled ? "pointer" : "default",
        font: "inherit",
      }}
    >
      {record.parent_id != null && <span style={{ flex: "0 0 auto" }}>{score}</span>}
      <Picture address={picture} kind={isTeam ? "team" : "athlete"} />
      {isTeam ? <TeamLine team={team} /> : <AthleteLines record={record} />}
      {showsMatchTab && (
        <span
          style={{
            position: "absolute",
            bottom: "100%",
            right: "0.75rem",
            padding: "0.5rem 1.5rem",
            borderRadius: "1rem 1rem 0 0",
            background: MATCH_TAB,
            fontWeight: 700,
          }}
        >
          {matchNum}
        </span>
      )}
    </button>
  );
});
