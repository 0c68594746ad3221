import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";

/** This machine's addresses; the button asks them as soon as it is drawn, the panel shares the answer. */
export const ipsQuery = { queryKey: queryKeys.ips(), queryFn: () => invoke<string[]>("get_ips") };
