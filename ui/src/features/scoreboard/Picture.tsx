import { memo, useMemo, useState } from "react";
import { IconShield, IconUser } from "@tabler/icons-react";
import { athletePicture, contingentLogo } from "../../api";

interface PictureProps {
  kind: "athlete" | "contingent";
  /** Empty, 0 or absent: no picture to fetch, so the icon at once. */
  id: number | string | null | undefined;
  width: string;
  height: string;
}

type Load = "loading" | "loaded" | "failed";

/**
 * A photo or a contingent logo from the service, fetched anew for every drawing (a fresh `q`); a
 * missing one shows its icon. The box keeps its size whichever it shows, so the texts beside it
 * stand where they would with a picture. A photo fills its box; a logo is fitted whole inside it.
 */
export const Picture = memo(function Picture({ kind, id, width, height }: PictureProps) {
  const missing = id === null || id === undefined || id === "" || id === 0;
  // One address per drawing of this id: a new address would fetch the picture again.
  const src = useMemo(() => (missing ? null : kind === "athlete" ? athletePicture(id) : contingentLogo(id)), [kind, id, missing]);
  const [load, setLoad] = useState<{ src: string | null; state: Load }>({ src, state: "loading" });
  const state = load.src === src ? load.state : "loading";
  const box = { width, height, flex: "none", display: "flex", alignItems: "center", justifyContent: "center" } as const;

  if (src === null || state === "failed") {
    const Icon = kind === "athlete" ? IconUser : IconShield;
    return (
      <div data-box="picture" style={box}>
        <Icon style={{ width: "100%", height: "100%" }} color="white" stroke={1.5} aria-label={kind === "athlete" ? "No photo" : "No logo"} />
      </div>
    );
  }
  return (
    <div data-box="picture" style={box}>
      <img
        src={src}
        alt={kind === "athlete" ? "Photo" : "Contingent logo"}
        // Unseen until it has loaded: an engine may frame a picture that is still loading or broken.
        style={{ width: "100%", height: "100%", objectFit: kind === "athlete" ? "cover" : "contain", visibility: state === "loaded" ? "visible" : "hidden" }}
        onLoad={() => setLoad({ src, state: "loaded" })}
        onError={() => setLoad({ src, state: "failed" })}
      />
    </div>
  );
});
