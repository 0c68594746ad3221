import { createTheme, Loader, Title, type CSSVariablesResolver, type MantineColorsTuple } from "@mantine/core";
import { TEXT_FONT } from "./fonts";

const quorPrimary: MantineColorsTuple = [
  "hsl(60, 100%, 95%)",
  "hsl(60, 100%, 80%)",
  "hsl(60, 100%, 70%)",
  "hsl(60, 100%, 60%)",
  "hsl(60, 100%, 50%)",
  "hsl(60, 75%, 40%)",
  "hsl(60, 60%, 30%)",
  "hsl(60, 50%, 20%)",
  "hsl(60, 40%, 10%)",
  "hsl(60, 40%, 5%)",
];

export const PAGE_BACKGROUND = "oklch(13% .028 261.692)";
export const PRIMARY_TEXT = "#ffff1a";

export const theme = createTheme({
  fontFamily: TEXT_FONT,
  headings: { fontFamily: TEXT_FONT },
  primaryColor: "quor-primary",
  primaryShade: 7,
  colors: { "quor-primary": quorPrimary },
  other: { primaryText: PRIMARY_TEXT },
  components: {
    Loader: Loader.extend({ defaultProps: { color: "quor-primary.5" } }),
    Title: Title.extend({ styles: { root: { color: PRIMARY_TEXT } } }),
  },
});

export const cssVariablesResolver: CSSVariablesResolver = () => ({
  variables: { "--quor-primary-text": PRIMARY_TEXT },
  light: {},
  dark: { "--mantine-color-body": PAGE_BACKGROUND },
});
