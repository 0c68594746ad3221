import type { QueryClient } from "@tanstack/react-query";
import { fetchEventClass, fetchKataGroups, fetchKumiteTournaments, fetchMatchesResult, isApiError, uploadEventClass } from "../../api";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { drawKind, saveEventClassBracketsArgs, uploadBody, type LocalClass } from "./drawMapping";

// Moving one class's draw between the online service and the device. The requests run one after
// another and the native command comes last, so a failure anywhere stores nothing.

export const NOT_DRAWN = "Event class not drawn";

/** The service has no draw for the class yet: its own refusal, or a 404 on the way. */
export function isNotDrawn(error: unknown): boolean {
  return (error instanceof Error && error.message === NOT_DRAWN) || isApiError(error, 404);
}

async function download(cls: LocalClass, overwrite: boolean, queryClient: QueryClient): Promise<unknown> {
  // A class on the device is opened from the device; only an overwrite asks the service again.
  if (!overwrite && cls.downloaded_at) return invoke("get_event_class", { eventClassId: cls.id });

  const serviceClass = (await fetchEventClass(cls.id)) as unknown as Record<string, unknown>;
  if (!serviceClass?.drawn) throw new Error(NOT_DRAWN);
  const result = await fetchMatchesResult(cls.event_id, cls.id);
  const medals = result?.medals;
  if (!Array.isArray(medals)) throw new Error("the service's matches result has no medal list");
  const pools = drawKind(cls) === "Kata" ? await fetchKataGroups(cls.id) : await fetchKumiteTournaments(cls.id);
  if (!Array.isArray(pools)) throw new Error("the service's pool list is not a list");

  const args = saveEventClassBracketsArgs(cls, { serviceClass, medals, pools: pools as unknown as Record<string, unknown>[] }, overwrite);
  const saved = await invoke("save_event_class_brackets", { ...args });
  await queryClient.invalidateQueries({ queryKey: queryKeys.eventClass(cls.id) });
  return saved;
}

export async function downloadEventClass(cls: LocalClass, overwrite: boolean, queryClient: QueryClient): Promise<unknown> {
  try {
    return await download(cls, overwrite, queryClient);
  } catch (error) {
    console.error(`downloading class ${cls.id} failed`, error);
    throw error;
  }
}

/** Sends the class's whole local state to the service; resolves once the service took it. */
export async function uploadEventClassData(cls: Pick<LocalClass, "id">): Promise<void> {
  const fullData = await invoke<Record<string, unknown>>("get_event_class_full_data", { eventClassId: cls.id });
  const withPools = await invoke<unknown>("get_event_class", { eventClassId: cls.id });
  await uploadEventClass(cls.id, uploadBody(withPools, fullData));
}
