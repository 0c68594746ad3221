import { useState } from "react";
import { Button, Center, Loader, Tabs, Text } from "@mantine/core";
import { IconCaretLeftFilled } from "@tabler/icons-react";
import { getRouteApi, Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import type { MatchKind } from "../../routes/searchParams";
import type { LocalClass } from "../draw/drawMapping";
import { useEvent } from "../events/appEvent";
import { ActionRow } from "./ActionRow";
import { MedalList } from "./MedalList";
import { poolName } from "../../components/poolName";
import { PoolTree } from "./PoolTree";
import "./poolTree.css";
import type { ClassWithPools } from "./types";

const route = getRouteApi("/_auth/_main/$event/$eventClass");

const MEDALS = "medals";

export function treeKind(cls: Pick<LocalClass, "type_" | "category">): MatchKind {
  if (cls.type_ !== "kumite") return "kata";
  return cls.category === "single" ? "kumite" : "kumite_group";
}

export function ClassScreen() {
  const { event: eventId, eventClass: classId } = route.useParams();
  const event = useEvent();
  // The chosen tab outlives reloads of the class, not the page.
  const [tab, setTab] = useState<string | null>(null);
  const cls = useQuery({
    queryKey: queryKeys.eventClass(classId),
    queryFn: () => invoke<ClassWithPools>("get_event_class", { eventClassId: classId }),
  });

  const pools = [...(cls.data?.tournaments ?? [])].sort((a, b) => a.pool - b.pool);
  const chosenPool = tab === null || tab === MEDALS ? undefined : pools.find((pool) => String(pool.pool) === tab);

  return (
    // The screen fills the window below its header, so that a pool's tree scrolls in its own area.
    <div className="class-screen">
      <Button
        renderRoot={(props) => <Link to="/$event" params={{ event: eventId }} {...props} />}
        style={{ alignSelf: "flex-start" }}
        variant="transparent"
        leftSection={<IconCaretLeftFilled size={14} />}
      >
        Back to select classes
      </Button>
      <Text component="h2" dir="auto" fz="1.25rem" px="1rem" w="24rem" m={0}>
        {cls.data?.name}
      </Text>
      {!cls.data ? (
        <Center>
          <Loader size="lg" color="quor-primary" />
        </Center>
      ) : (
        <>
          <ActionRow cls={cls.data} tournamentSystem={event.tournament_system as string | null} />
          <Tabs value={tab} onChange={setTab} px="1.25rem" color="quor-primary.4" classNames={{ tab: "pool-tab" }}>
            <Tabs.List>
              {pools.map((pool) => (
                <Tabs.Tab key={pool.id} value={String(pool.pool)}>
                  {poolName(pool.pool)}
                </Tabs.Tab>
              ))}
              <Tabs.Tab value={MEDALS}>Medals</Tabs.Tab>
            </Tabs.List>
          </Tabs>
          {tab === MEDALS ? (
            <Center mt="1rem" className="class-screen-rest">
              <MedalList eventClassId={cls.data.id} />
            </Center>
          ) : chosenPool ? (
            // Keyed by id: a pool drawn anew under the same number is read afresh.
            <PoolTree key={chosenPool.id} poolId={chosenPool.id} kind={treeKind(cls.data)} />
          ) : (
            <Text ta="center" fw={700} fz="2.25rem" mt="1.25rem">
              Choose Pool
            </Text>
          )}
        </>
      )}
    </div>
  );
}
