// Where the jury scoring sits in the kata view, and what it is given. The view owns the layout and
// the load; the jury scoring owns what is drawn in these places and every message to the devices.
//
//   ActivateButton({side})        top of each side card
//   ScoringArea({info, side})     each side card, between the kata choice and the total
//   ScoringMethod({info})         middle column, under the scoreboard display buttons
//   BelowGrid({info})             under the grid of the three columns
//   devices.ts                    sendLoadedSideToDevices(info): the load's message to every device;
//                                 sendStoreSideToDevices(side, juries): a side from the store, after
//                                 "Activate" and after a team's performers changed
//
// Everything else a place needs (scores, totals, active side, mode, jury count) is in the
// "kataMatch" and "panelConfig" stores; `info` is the match record as loaded.

import type { Side } from "../../../api/rules";
import type { KataBracketInformation } from "../record";

export interface JuryPlaceProps {
  info: KataBracketInformation;
}

export interface JuryAreaProps extends JuryPlaceProps {
  side: Side;
}
