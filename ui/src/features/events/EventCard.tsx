import { useState, type ReactNode } from "react";
import { Card, Image, Text } from "@mantine/core";
import { eventThumbnail, FALLBACK_THUMBNAIL } from "../../api";
import { PRIMARY_TEXT } from "../../components/theme";

/** An event's thumbnail above its name; the embedded logo stands in for a thumbnail that fails. */
export function EventCard({ eventId, name }: { eventId: number; name: string }) {
  const [failed, setFailed] = useState(false);
  return (
    // The card's padding prop, not p: a section bleeds out by the padding variable, and with the
    // variable left at its default the image area stood wider than the card and lost both sides.
    <Card w="24rem" padding={0} bg="transparent" style={{ cursor: "pointer" }} h="100%">
      <Card.Section h="12.5rem">
        <Image
          src={failed ? FALLBACK_THUMBNAIL : eventThumbnail(eventId)}
          alt=""
          h="12.5rem"
          w="100%"
          fit="contain"
          onError={() => setFailed(true)}
        />
      </Card.Section>
      <Text dir="auto" fw={700} c={PRIMARY_TEXT} mt="xs">
        {name}
      </Text>
    </Card>
  );
}

/** A wrapping row of cards of one height per line. */
export function CardRow({ children }: { children: ReactNode }) {
  return (
    <div style={{ display: "flex", flexWrap: "wrap", gap: "1.25rem", padding: "0 1.25rem", alignItems: "stretch", marginTop: "1rem" }}>
      {children}
    </div>
  );
}
