import { ScreenTitle } from "../../components/ScreenTitle";
import { UpdateCheck } from "../updater/UpdateDialog";

export function HomeScreen() {
  return <><UpdateCheck /><ScreenTitle>Events</ScreenTitle></>;
}
