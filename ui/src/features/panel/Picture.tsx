import { memo, useState } from "react";
import { IconShield, IconUser } from "@tabler/icons-react";
import { athletePicture, contingentLogo } from "../../api";

interface PictureProps {
  kind: "athlete" | "contingent";
  /** Empty, 0 or absent: no picture to fetch, so the icon at once. */
  id: number | string | null | undefined;
  width: string;
  height: string;
}

/**
 * A photo or a contingent logo from the service, fetched anew for every drawing (a fresh `q`); a
 * missing one shows its icon. Drawn again only when the id changes.
 */
export const Picture = memo(function Picture({ kind, id, width, height }: PictureProps) {
  const [failed, setFailed] = useState<number | string | null>(null);
  // A photo stands 3 : 4 and a logo square, when only one of the two sizes is given.
  const box = { width, height, flex: "none", aspectRatio: kind === "athlete" ? "3 / 4" : "1" } as const;
  if (id === null || id === undefined || id === "" || id === 0 || failed === id) {
    const Icon = kind === "athlete" ? IconUser : IconShield;
    return <Icon style={box} color="white" stroke={1.5} aria-label={kind === "athlete" ? "No photo" : "No logo"} />;
  }
  const src = kind === "athlete" ? athletePicture(id) : contingentLogo(id);
  return (
    <img
      src={src}
      alt={kind === "athlete" ? "Photo" : "Contingent logo"}
      style={{ ...box, objectFit: "cover" }}
      onError={() => setFailed(id)}
    />
  );
});
