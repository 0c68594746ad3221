import { invoke } from "../../platform";

/**
 * Every signal sound the interface plays, by the file name the native side looks up in its sound
 * folder. The one list of them: the program's tests play each name from the repository's folder,
 * so a name added here without its file fails there.
 */
export const SIGNAL_SOUNDS = ["15-sec.wav", "time-over.wav", "added-score.wav", "given-penalty.wav"] as const;

export type SignalSound = (typeof SIGNAL_SOUNDS)[number];

/** Sent without waiting: a sound that cannot play fails on the native side and the board goes on. */
export function playSound(filename: SignalSound): void {
  invoke("play_audio", { filename }).catch((error: unknown) => console.error(`play_audio ${filename}`, error));
}
