import { createContext, useContext, useSyncExternalStore } from "react";

/**
 * When a tree's node pictures may be made. A picture is hidden until it has loaded anyway, so a tree
 * makes its pictures only after its first frame has been painted: the elements of a few hundred
 * pictures would otherwise be styled and laid out in the frame that first shows the tree.
 */
export class PictureGate {
  private open = false;
  private readonly listeners = new Set<() => void>();

  isOpen = (): boolean => this.open;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Lets the pictures be made, once. */
  letIn(): void {
    if (this.open) return;
    this.open = true;
    for (const listener of [...this.listeners]) listener();
  }
}

const alwaysOpen = new PictureGate();
alwaysOpen.letIn();

/** A node outside a tree that holds its pictures back makes its picture at once. */
export const PictureGateContext = createContext<PictureGate>(alwaysOpen);

export function usePicturesLetIn(): boolean {
  const gate = useContext(PictureGateContext);
  return useSyncExternalStore(gate.subscribe, gate.isOpen);
}
