import { useEffect, useRef, type CSSProperties } from "react";
import { useShallow } from "zustand/react/shallow";
import { IconFlag } from "@tabler/icons-react";
import type { Side } from "../../../api";
import { useConfig, useKataMatch, useTimerPanel, type KataMember, type KataSide } from "../../../stores";
import { Frame } from "../Frame";
import { MatchTimer } from "../MatchTimer";
import { Picture } from "../Picture";
import { RestTimerOverlay, WalkTimerOverlay, WinnerOverlay } from "../overlays";
import { allScoredSignal, juryMarks, juryText, totalText, voteBoard, winnerSide } from "../rules";
import { playSound } from "../sound";
import { COLOURS, SIDE_COLOURS } from "../colours";
import { FitLines } from "../FitLines";

const present = (side: KataSide | undefined) => (side?.scores ?? []).filter((s) => s?.value !== null && s?.value !== undefined).length;
const values = (side: KataSide | undefined) => (side?.scores ?? []).map((s) => s?.value ?? null);
const performing = (members: KataMember[] | undefined) => (members ?? []).filter((m) => m.performs === true);

/**
 * "15-sec.wav" once per bracket when the active side's last jury has scored, shown or not. The page
 * runs it whatever its layout, so that what it remembers lasts as long as the page: a kumite match
 * shown in between must not make a side already signalled, or complete all along, sound again when
 * the kata board returns. It sounds only while the board is the kata board (`sounding`), and follows
 * the count all the same, so a side completed meanwhile is no change when the board comes back.
 */
export function useAllScoredSignal(sounding: boolean) {
  const juryCount = useConfig((s) => s.juryCount);
  const { bracketId, count, length } = useKataMatch(
    useShallow((s) => {
      const side = s[s.active] ?? s.aka;
      return { bracketId: side?.bracketId ?? "", count: present(side), length: side?.scores?.length ?? 0 };
    }),
  );
  const remembered = useRef(length);
  const signalled = useRef(new Set<string>());
  useEffect(() => {
    if (sounding && allScoredSignal(remembered.current, count, juryCount, signalled.current.has(bracketId))) {
      playSound("15-sec.wav");
      signalled.current.add(bracketId);
    }
    remembered.current = count;
  }, [sounding, count, juryCount, bracketId]);
}

/** The photo of an athlete, 16 em high and 12 em wide, or for a team its contingent's logo, 16 em square. */
function SidePicture({ side, team }: { side: KataSide; team: boolean }) {
  const p = side.participant ?? { name: "" };
  if (team) return <Picture kind="contingent" id={p.contingent_id} width="16em" height="16em" />;
  return <Picture kind="athlete" id={p.id} width="12em" height="16em" />;
}

interface TextSizes {
  name: string;
  detail: string;
  teamName: string;
  member: string;
  detailBold: boolean;
}

/** The texts beside the picture: they take the rest of the card's width and stay inside it. */
function SideTexts({ side, team, sizes, style }: { side: KataSide; team: boolean; sizes: TextSizes; style?: CSSProperties }) {
  const p = side.participant ?? { name: "", contingent: "", school: "" };
  const column: CSSProperties = { flex: 1, alignSelf: "stretch", ...style };
  if (team) {
    return (
      <FitLines
        style={column}
        lines={[
          { text: p.name ?? "", size: sizes.teamName, style: { fontWeight: "bold" }, testId: "kata-name" },
          ...performing(p.members).map((m) => ({ text: m.name ?? "", size: sizes.member })),
        ]}
      />
    );
  }
  const detail: CSSProperties = { fontWeight: sizes.detailBold ? "bold" : undefined };
  return (
    <FitLines
      style={column}
      lines={[
        { text: p.name ?? "", size: sizes.name, style: { fontWeight: "bold" }, testId: "kata-name" },
        { text: p.contingent ?? "", size: sizes.detail, style: detail },
        { text: p.school ?? "", size: sizes.detail, style: detail },
      ]}
    />
  );
}

/** The jury columns and the total, with the struck and counted scores marked. */
function ScoreLine({ side, juryCount }: { side: KataSide; juryCount: number }) {
  const scores = values(side);
  const marks = juryMarks(scores, juryCount);
  return (
    <div
      data-testid="kata-scores"
      style={{ display: "grid", gridTemplateColumns: `repeat(${juryCount}, 1fr) 2fr`, alignItems: "center", textAlign: "center", fontSize: "3.5em" }}
    >
      {marks.map((mark, jury) => (
        <div
          key={jury}
          data-mark={mark}
          data-box="score"
          style={{
            textDecoration: mark === "struck" ? "line-through" : undefined,
            fontWeight: mark === "counted" ? "bold" : undefined,
            color: mark === "counted" ? COLOURS.primary : undefined,
          }}
        >
          {juryText(scores[jury])}
        </div>
      ))}
      <div data-testid="kata-total" data-box="score" style={{ color: COLOURS.primary, fontWeight: 800, fontSize: "1.8em" }}>
        {totalText(side.totalScore)}
      </div>
    </div>
  );
}

const ONE_SIDE_SIZES: TextSizes = { name: "4em", detail: "3em", teamName: "5em", member: "2.75em", detailBold: false };
const BOTH_SIDES_SIZES: TextSizes = { name: "3em", detail: "3em", teamName: "5em", member: "2.5em", detailBold: true };

function OneSide() {
  const { active, team, showScore } = useKataMatch(useShallow((s) => ({ active: s.active, team: s.type === "team", showScore: s.showScore })));
  const side = useKataMatch((s) => s[active]);
  const juryCount = useConfig((s) => s.juryCount);
  return (
    <div
      data-testid={`kata-card-${active}`}
      style={{
        height: "100%",
        boxSizing: "border-box",
        background: SIDE_COLOURS[active].card,
        padding: "2.5rem 6rem",
        borderRadius: "1.5rem",
        display: "flex",
        flexDirection: "column",
      }}
    >
      <div style={{ display: "flex", gap: "3rem", alignItems: "flex-start", flex: 1, minHeight: 0 }}>
        <SidePicture side={side} team={team} />
        <SideTexts side={side} team={team} sizes={ONE_SIDE_SIZES} />
      </div>
      {showScore && <ScoreLine side={side} juryCount={juryCount} />}
      <div data-box="text" style={{ fontSize: "3em", fontWeight: "bold", textAlign: "right" }}>
        {side.kata}
      </div>
    </div>
  );
}

function BothSidesCard({ which }: { which: Side }) {
  const { team, showScore, flag } = useKataMatch(useShallow((s) => ({ team: s.type === "team", showScore: s.showScore, flag: s.scoringMode === "flag" })));
  const side = useKataMatch((s) => s[which]);
  const total = side.totalScore;
  return (
    <div
      data-testid={`kata-card-${which}`}
      style={{
        flex: 1,
        minHeight: 0,
        background: side.status === "winner" ? COLOURS.kataWinnerCard : SIDE_COLOURS[which].card,
        borderRadius: "1.5rem",
        padding: "1.5rem 3rem",
        display: "flex",
        justifyContent: "space-between",
        gap: "2rem",
        overflow: "hidden",
      }}
    >
      <div style={{ display: "flex", gap: "2rem", alignItems: "center", flex: 1, minWidth: 0 }}>
        <SidePicture side={side} team={team} />
        <SideTexts side={side} team={team} sizes={BOTH_SIDES_SIZES} style={{ display: "flex", flexDirection: "column", justifyContent: "center" }} />
      </div>
      <div style={{ flex: "none", display: "flex", flexDirection: "column", alignItems: "flex-end", justifyContent: "center" }}>
        {showScore && (
          <div data-testid="kata-total" data-box="score" style={{ fontSize: "7em", fontWeight: "bold", display: "flex", alignItems: "center", gap: "0.2em" }}>
            {total === null || total === undefined ? "-" : flag ? (
              <>
                <IconFlag size="0.8em" aria-label="Flags" />
                {total}
              </>
            ) : (
              total.toFixed(2)
            )}
          </div>
        )}
        <div data-box="text" style={{ fontSize: "4em", textAlign: "right" }}>
          {side.kata}
        </div>
      </div>
    </div>
  );
}

function SideBar({ which }: { which: Side }) {
  const side = useKataMatch((s) => s[which]);
  const p = side.participant ?? { name: "", contingent: "", school: "" };
  return (
    <div
      data-testid={`kata-bar-${which}`}
      style={{
        background: SIDE_COLOURS[which].card,
        fontSize: "3em",
        fontWeight: "bold",
        padding: "0.25em 0.75em",
        borderRadius: "0.5rem",
        display: "flex",
        justifyContent: "space-between",
        alignItems: "center",
        gap: "1em",
      }}
    >
      <FitLines
        // One row (and the room of its letters): a longer text shrinks, and the vote board keeps its room.
        style={{ flex: 1, maxHeight: "calc(1.25em + 2px)" }}
        lines={[{ text: `${p.name ?? ""} / ${p.contingent ?? ""}${p.school ? ` / ${p.school}` : ""}`, size: "1em" }]}
      />
      <span data-box="text" style={{ flex: "none" }}>
        {side.kata}
      </span>
    </div>
  );
}

const LIGHT: Record<Side | "none", string> = { aka: SIDE_COLOURS.aka.vote, ao: SIDE_COLOURS.ao.vote, none: "white" };

function VoteBoardView() {
  const { aka, ao, showScore } = useKataMatch(useShallow((s) => ({ aka: s.aka, ao: s.ao, showScore: s.showScore })));
  const juryCount = useConfig((s) => s.juryCount);
  const akaValues = values(aka);
  const aoValues = values(ao);
  const board = voteBoard(akaValues, aoValues, juryCount);
  const value = (side: Side, v: number | null) => (
    <div data-box="score" style={{ fontSize: "4.5em", fontWeight: "bold", color: SIDE_COLOURS[side].vote }}>
      {juryText(v)}
    </div>
  );
  return (
    <div data-testid="kata-votes" style={{ visibility: showScore ? "visible" : "hidden", flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: "1rem" }}>
      <div style={{ display: "flex", justifyContent: "space-evenly", width: "100%" }}>
        {board.votes.map((vote, jury) => (
          <div key={jury} style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: "0.5rem" }}>
            {value("aka", akaValues[jury] ?? null)}
            <div data-vote={vote ?? "none"} data-box="light" style={{ width: "8rem", height: "8rem", borderRadius: "50%", background: LIGHT[vote ?? "none"] }} />
            {value("ao", aoValues[jury] ?? null)}
          </div>
        ))}
      </div>
      {board.winner && (
        <div data-box="score" style={{ background: "white", color: "black", borderRadius: "999px", padding: "0.25em 1em", fontSize: "3em", fontWeight: "bold" }}>
          WINNER: <span style={{ color: SIDE_COLOURS[board.winner].label }}>{board.winner.toUpperCase()}</span>
        </div>
      )}
    </div>
  );
}

function KataMatchView() {
  const { showBoth, vote } = useKataMatch(useShallow((s) => ({ showBoth: s.showBoth, vote: s.scoringMode === "vote" })));
  if (!showBoth) return <OneSide />;
  if (vote) {
    return (
      <div style={{ height: "100%", display: "flex", flexDirection: "column", gap: "1rem" }}>
        <SideBar which="aka" />
        <VoteBoardView />
        <SideBar which="ao" />
      </div>
    );
  }
  return (
    <div style={{ height: "100%", display: "flex", flexDirection: "column", gap: "2rem" }}>
      <BothSidesCard which="aka" />
      <BothSidesCard which="ao" />
    </div>
  );
}

function KataWinner() {
  const { aka, ao, akaName, aoName } = useKataMatch(
    useShallow((s) => ({ aka: s.aka?.status ?? null, ao: s.ao?.status ?? null, akaName: s.aka?.participant?.name ?? "", aoName: s.ao?.participant?.name ?? "" })),
  );
  const winner = winnerSide(aka, ao, false);
  return winner && <WinnerOverlay side={winner} name={winner === "aka" ? akaName : aoName} />;
}

/** The kata board: one side or both, the jury scores, the walk and rest timers (its signal is the page's). */
export function KataLayout() {
  const team = useKataMatch((s) => s.type === "team");
  const timerShown = useTimerPanel((s) => s.show);
  return (
    <Frame
      timer={team && timerShown ? <MatchTimer sound /> : null}
      overlays={
        <>
          <RestTimerOverlay />
          <WalkTimerOverlay />
          <KataWinner />
        </>
      }
    >
      <KataMatchView />
    </Frame>
  );
}
