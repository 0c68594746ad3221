import { Outlet } from "@tanstack/react-router";
import { Providers } from "../components/Providers";

/** Every screen under it shows with or without a user; only the warning asks for a sign-in. */
export function AuthLayout() {
  return (
    <Providers>
      <Outlet />
    </Providers>
  );
}
