import { ScreenTitle } from "../../components/ScreenTitle";

export function ClassScreen() {
  return <ScreenTitle>Class</ScreenTitle>;
}
