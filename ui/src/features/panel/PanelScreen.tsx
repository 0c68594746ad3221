import { Providers } from "../../components/Providers";
import { ScreenTitle } from "../../components/ScreenTitle";

/** The scoreboard stands in the providers itself, without the sign-in warning. */
export function PanelScreen() {
  return (
    <Providers checkAuth={false}>
      <ScreenTitle>Scoreboard</ScreenTitle>
    </Providers>
  );
}
