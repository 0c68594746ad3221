import { ScreenTitle } from "../../components/ScreenTitle";

export function ControllerScreen() {
  return <ScreenTitle>Operator</ScreenTitle>;
}
