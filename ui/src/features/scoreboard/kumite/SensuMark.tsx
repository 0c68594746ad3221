import { COLOURS } from "../colours";

/** The first-point mark: a green triangle with an "s" in the lower-left quarter of its box. */
export function SensuMark({ size = "3em" }: { size?: string }) {
  return (
    <div
      aria-label="Sensu"
      style={{
        position: "absolute",
        left: 0,
        bottom: 0,
        width: "50%",
        height: "50%",
        background: COLOURS.sensu,
        clipPath: "polygon(0 0, 0 100%, 100% 100%)",
        borderBottomLeftRadius: "inherit",
        display: "flex",
        alignItems: "flex-end",
        fontSize: size,
        fontWeight: "bold",
        lineHeight: 1,
        padding: "0 0 0.15em 0.15em",
        boxSizing: "border-box",
        color: "white",
      }}
    >
      s
    </div>
  );
}
