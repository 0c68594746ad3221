import { ScreenTitle } from "../../components/ScreenTitle";

export function HomeScreen() {
  return <ScreenTitle>Events</ScreenTitle>;
}
