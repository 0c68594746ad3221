import { kumiteMatch } from "../../stores";
import type { BracketInformation, MatchBodyProps } from "../match/matchInfo";
import { KumiteView } from "./KumiteView";
import { matchStoreOf, type KumiteBracketInformation } from "./match";

// The single kumite match's entry in the operator window's frame.

export const KumiteBody = ({ info }: MatchBodyProps) => <KumiteView info={info as KumiteBracketInformation} />;

export const fillKumiteStore = (info: BracketInformation) =>
  kumiteMatch.use.getState().setValueAll(() => matchStoreOf(info as KumiteBracketInformation));
