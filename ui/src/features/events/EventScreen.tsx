import { ScreenTitle } from "../../components/ScreenTitle";
import { useEvent } from "./appEvent";

export function EventScreen() {
  return <ScreenTitle>{useEvent().name}</ScreenTitle>;
}
