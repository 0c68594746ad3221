import { useEffect, useState, type CSSProperties } from "react";
import { convertFileSrc, path } from "../../platform";
import { FALLBACK_THUMBNAIL } from "../../api";

/** Where the venue puts its own logo, under the Documents folder. */
const LOGO_PARTS = ["Quorvanel", "logo", "logo.png"];

/** The asset address of the Documents logo; undefined while unknown, null when it cannot be resolved. */
function useDocumentsLogo(): string | null | undefined {
  const [src, setSrc] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    path
      .documentDir()
      .then((documents) => path.join(documents, ...LOGO_PARTS))
      .then(
        (file) => live && setSrc(convertFileSrc(file)),
        (error: unknown) => {
          console.error("the scoreboard logo's path", error);
          if (live) setSrc(null);
        },
      );
    return () => {
      live = false;
    };
  }, []);
  return src;
}

/** The venue's logo, or the embedded one when that file cannot be loaded. */
export function Logo({ style }: { style?: CSSProperties }) {
  const documentsLogo = useDocumentsLogo();
  const [failed, setFailed] = useState(false);
  const src = failed ? FALLBACK_THUMBNAIL : (documentsLogo ?? undefined);
  // Lazy: the page counts as loaded without waiting for the picture, which may come from a slow disk.
  return <img src={src} alt="Logo" loading="lazy" style={{ objectFit: "contain", ...style }} onError={() => setFailed(true)} />;
}
