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

/**
 * The venue's logo, or the embedded one when that file cannot be loaded; nothing while the path is
 * unknown or when neither loads. A picture is seen only once it has loaded, so no engine draws the
 * frame of a broken or pending image around it.
 */
export function Logo({ style }: { style?: CSSProperties }) {
  const documentsLogo = useDocumentsLogo();
  const [failed, setFailed] = useState<string[]>([]);
  const [loaded, setLoaded] = useState<string | null>(null);
  const candidates = typeof documentsLogo === "string" ? [documentsLogo, FALLBACK_THUMBNAIL] : [];
  const src = candidates.find((candidate) => !failed.includes(candidate));
  if (src === undefined) return <div data-box="logo" aria-label="Logo" style={style} />;
  // Lazy: the page counts as loaded without waiting for the picture, which may come from a slow disk.
  return (
    <img
      key={src}
      data-box="logo"
      src={src}
      alt="Logo"
      loading="lazy"
      style={{ objectFit: "contain", ...style, visibility: loaded === src ? "visible" : "hidden" }}
      onLoad={() => setLoaded(src)}
      onError={() => setFailed((list) => [...list, src])}
    />
  );
}
