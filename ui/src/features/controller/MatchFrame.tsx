import { Fragment, useLayoutEffect, useMemo, useState } from "react";
import { Alert, Box } from "@mantine/core";
import { replaceEqualDeep, useQuery } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import type { MatchKind } from "../../routes/searchParams";
import { panelMeta, timerPanel } from "../../stores";
import { MATCH_BODIES } from "./bodies";
import { ControllerHeader } from "./ControllerHeader";
import { followedStoreOf, panelMetaOf, timerKindOf, type BracketInformation } from "../match/matchInfo";
import { EmptySideAlert, MatchTitleBar } from "./MatchTitleBar";
import { changedSince } from "../match/matchChanges";
import { savedTimes } from "../match/MatchTimer";
import { standingTime } from "../match/savedTime";

/** What every view does with each answer for its match, in this order. */
function afterLoad(kind: MatchKind, info: BracketInformation): void {
  MATCH_BODIES[kind].fillStore(info);
  panelMeta.use.getState().setValue(() => panelMetaOf(info));
  const timerKind = timerKindOf(kind);
  const { startTime, toggle } = timerPanel.use.getState();
  toggle(null, standingTime(timerKind, savedTimes.read(timerKind, info.bracket.id), startTime));
  invoke("update_panel_store_name", { name: followedStoreOf(kind) }).catch((error) => console.error("update_panel_store_name", error));
}

// When each answer was read, on the clock that never steps. The query's own `dataUpdatedAt` is a
// wall-clock reading: compared with another, an answer read after the clock stepped back looked
// older than the frame waiting for it, and the window stayed blank.
const readAt = new WeakMap<BracketInformation, number>();
// When the read of each answer began: a stored score the window took after that may be missing
// from the answer.
const askedAt = new WeakMap<BracketInformation, number>();

/** The read of one match's answer, shared by the frame and by whoever starts it early. */
export const bracketInformationQuery = (kind: MatchKind, bracket: string) => {
  const { command } = MATCH_BODIES[kind];
  return {
    queryKey: queryKeys.bracketInformation(command, bracket),
    queryFn: async () => {
      const asked = performance.now();
      const info = await invoke<BracketInformation>(command, { bracketId: bracket });
      readAt.set(info, performance.now());
      askedAt.set(info, asked);
      return info;
    },
    // Nothing of a match left is kept for the next visit.
    gcTime: 0,
    // An answer equal to the one before is kept as that object (so nothing of the match draws
    // again for it), which takes the new answer's times.
    structuralSharing: (old: unknown, next: unknown) => {
      const shared = replaceEqualDeep(old, next) as BracketInformation;
      for (const times of [readAt, askedAt]) {
        const at = times.get(next as BracketInformation);
        if (at !== undefined) times.set(shared, at);
      }
      return shared;
    },
  };
};

interface Shown {
  kind: MatchKind;
  key: string;
  info: BracketInformation;
}

/**
 * The match in the operator window. Until the first answer is there the window shows nothing; after
 * that it always shows a whole match: a switch keeps the match shown until the next one's answer is
 * read and its stores are filled, and then draws the next one in a single frame. The header and the
 * title bar stay mounted across a switch; the body is the shown match's own, or, for a kind whose
 * body resets what it keeps of a match, kept and drawn again in place.
 */
export function MatchFrame({ kind, bracket }: { kind: MatchKind; bracket: string }) {
  // When this match was wanted. An answer kept from an earlier visit is older: filling the stores
  // with it would put old scores on the scoreboard, the stream pages and the jury devices, and the
  // rise to the current ones would be announced as new points. Only an answer read since counts.
  const wantedAt = useMemo(() => performance.now(), [kind, bracket]);
  const info = useQuery(bracketInformationQuery(kind, bracket));
  const fresh = info.data !== undefined && (readAt.get(info.data) ?? -Infinity) >= wantedAt ? info.data : undefined;
  // The match whose load steps have run, with the answer they ran for. The body reads the match
  // stores as well as the answer, so the next match is shown only once the stores hold it: shown
  // earlier, its first frame would pair its names with the scores of the match before, and be
  // drawn again at once. The load runs before the paint, and the stores' change and the shown
  // match's change are drawn in the same pass, so no frame pairs the one's names with the other's
  // scores either.
  const [shown, setShown] = useState<Shown | null>(null);
  const key = `${kind}/${bracket}`;

  const { refetch } = info;
  useLayoutEffect(() => {
    if (!fresh) return;
    // A stored score the window took since this read began (before the answer came, or between
    // the answer and this step) may be missing from it: filling the stores with it would put the
    // seat back as it was. The match is read again instead, and that answer holds the score.
    if (changedSince(askedAt.get(fresh) ?? Infinity)) {
      void refetch();
      return;
    }
    afterLoad(kind, fresh);
    // An answer equal to the one shown (the same object, by the query's sharing) draws nothing again.
    setShown((before) => (before?.key === key && before.info === fresh ? before : { kind, key, info: fresh }));
  }, [kind, key, fresh, info.dataUpdatedAt, refetch]);

  const failed = info.isError && shown !== null && shown.key !== key ? String(info.error) : null;
  // The screen is drawn again only when the shown match or the failure changes. The query's own
  // steps (the switch asked for, the read under way, the answer there) change neither, and each
  // would otherwise draw the whole operator screen of the match still shown, once more, in the
  // middle of the switch; what changes within a match its parts read from the stores themselves.
  return useMemo(() => (shown ? <ShownMatch shown={shown} failed={failed} /> : null), [shown, failed]);
}

function ShownMatch({ shown, failed }: { shown: Shown; failed: string | null }) {
  const { Body, emptySides, redrawsInPlace } = MATCH_BODIES[shown.kind];
  const empty = emptySides(shown.info);
  return (
    <Box>
      <ControllerHeader kind={shown.kind} eventClassId={shown.info.event_class.id} />
      <MatchTitleBar info={shown.info} kind={shown.kind} />
      {failed !== null && (
        <Alert color="red" mx="md" role="alert" title="The next match could not be loaded">
          {failed}
        </Alert>
      )}
      {/* Keyed by the match: what a body keeps of its own (a chosen athlete, an open dialog) is that
          match's. A body that resets that itself is kept, and only what differs is drawn again. */}
      <Fragment key={redrawsInPlace ? shown.kind : shown.key}>
        {empty && (empty.aka || empty.ao) ? <EmptySideAlert empty={empty} info={shown.info} kind={shown.kind} /> : <Body info={shown.info} />}
      </Fragment>
    </Box>
  );
}
