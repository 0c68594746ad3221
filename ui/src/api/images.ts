import { apiClient } from "./client";

// Pictures load as plain image sources (no Authorization header). A fresh random member in the
// query makes every address new, so a picture is fetched anew and never taken from a cache.

const freshQ = (): number => Math.floor(Math.random() * 100_000_000);

export const eventThumbnail = (eventId: number): string => apiClient.address(`/events/${eventId}/thumbnail`);
export const athletePicture = (athleteId: number | string): string =>
  apiClient.address(`/athletes/${athleteId}/picture`, [["q", freshQ()]]);
export const contingentLogo = (contingentId: number | string): string =>
  apiClient.address(`/contingents/${contingentId}/logo`, [["q", freshQ()]]);

/** Shown in place of an event's thumbnail that fails to load. */
export const FALLBACK_THUMBNAIL = "/logo-horizontal-light.png";
