import { invoke } from "../../platform";

export type SignalSound = "added-score.wav" | "given-penalty.wav" | "15-sec.wav" | "time-over.wav";

/** Sent without waiting: a sound that cannot play fails on the native side and the board goes on. */
export function playSound(filename: SignalSound | string): void {
  invoke("play_audio", { filename }).catch((error: unknown) => console.error(`play_audio ${filename}`, error));
}
