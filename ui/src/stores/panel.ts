import { create } from "zustand";
import { createSyncedStore } from "./syncedStore";
import { deepMerge, shallowMerge } from "./merge";

// The scoreboard's settings and bookkeeping.

export interface PanelMetaData {
  eventClass: string;
  tournament: string;
  match: string;
  logo: null;
  tatami: string;
  sounds: { addingScore: boolean; addingWarning: boolean };
}

export const panelMeta = createSyncedStore(
  "panelMeta",
  {
    eventClass: "",
    tournament: "",
    match: "",
    logo: null,
    tatami: "",
    sounds: { addingScore: false, addingWarning: false },
  } as PanelMetaData,
  (set) => ({
    /** The updater gets a shallow copy of the state; what it returns is deep-merged in. */
    setValue: (updater: (state: PanelMetaData) => Partial<PanelMetaData>) =>
      set((state) => deepMerge(state, updater({ ...state }))),
  }),
);
export const usePanelMeta = panelMeta.use;

export interface PanelConfigData {
  padding: number;
  fontScale: number;
  juryCount: number;
  announcementTimeLength: number;
  useVr: boolean;
  ip: string | null;
}

export const panelConfig = createSyncedStore(
  "panelConfig",
  { padding: 5, fontScale: 100, juryCount: 5, announcementTimeLength: 2, useVr: true, ip: null } as PanelConfigData,
  (set) => ({
    setValue: (value: Partial<PanelConfigData>) => set((state) => shallowMerge(state, value)),
  }),
);
export const useConfig = panelConfig.use;

export const showPanel = createSyncedStore("showPanel", { show: false }, (set) => ({
  /** The given value, or the negation of the current one. */
  toggle: (value?: boolean) => set((state) => ({ show: value ?? !state.show })),
}));
export const useShowPanel = showPanel.use;

export type PanelLayout = "kata" | "kumite" | "kumite_group";

export const panelWindow = createSyncedStore(
  "panelWindow",
  { opened: false, type: null as PanelLayout | null },
  (set) => ({
    setOpenedState: (opened: boolean) => set({ opened }),
    setType: (type: PanelLayout | null) => set({ type }),
  }),
);
export const usePanelWindow = panelWindow.use;

export const viewingPanelOrientation = createSyncedStore("viewingPanelOrientation", { orientation: true }, (set) => ({
  toggle: () => set((state) => ({ orientation: !state.orientation })),
}));
export const useViewingPanelOrientation = viewingPanelOrientation.use;

/** The operator window's own side order: the same shape, kept in that window's memory only. */
export const useControllerOrientation = create<{ orientation: boolean; toggle: () => void }>()((set) => ({
  orientation: true,
  toggle: () => set((state) => ({ orientation: !state.orientation })),
}));
