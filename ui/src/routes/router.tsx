import { createRootRoute, createRoute, createRouter, lazyRouteComponent, Outlet } from "@tanstack/react-router";
import { NotFound, RouteError } from "../components/RouteError";
import { AuthLayout } from "./AuthLayout";
import { parseId, validateControllerSearch } from "./searchParams";

// The route tree. "_auth" and "_main" are layouts without a path segment; each screen's code is
// loaded when its route is first entered.

const rootRoute = createRootRoute({
  component: Outlet,
  notFoundComponent: NotFound,
  errorComponent: ({ error }) => <RouteError error={error} />,
});

export const ScoreboardRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "panel",
  component: lazyRouteComponent(() => import("../features/scoreboard/ScoreboardScreen"), "ScoreboardScreen"),
});

export const AuthRoute = createRoute({
  getParentRoute: () => rootRoute,
  id: "_auth",
  component: AuthLayout,
});

export const AuthControllerRoute = createRoute({
  getParentRoute: () => AuthRoute,
  path: "controller",
  validateSearch: validateControllerSearch,
  component: lazyRouteComponent(() => import("../features/controller/ControllerScreen"), "ControllerScreen"),
});

export const AuthMainRoute = createRoute({
  getParentRoute: () => AuthRoute,
  id: "_main",
  component: lazyRouteComponent(() => import("../features/main/MainLayout"), "MainLayout"),
});

export const AuthMainIndexRoute = createRoute({
  getParentRoute: () => AuthMainRoute,
  path: "/",
  component: lazyRouteComponent(() => import("../features/events/HomeScreen"), "HomeScreen"),
});

export const AuthMainEventRoute = createRoute({
  getParentRoute: () => AuthMainRoute,
  path: "$event",
  params: {
    parse: ({ event }) => ({ event: parseId(event) }),
    stringify: ({ event }) => ({ event: String(event) }),
  },
  component: lazyRouteComponent(() => import("../features/events/EventLayout"), "EventLayout"),
});

export const AuthMainEventIndexRoute = createRoute({
  getParentRoute: () => AuthMainEventRoute,
  path: "/",
  component: lazyRouteComponent(() => import("../features/events/EventScreen"), "EventScreen"),
});

export const AuthMainEventEventClassIndexRoute = createRoute({
  getParentRoute: () => AuthMainEventRoute,
  path: "$eventClass",
  params: {
    parse: ({ eventClass }) => ({ eventClass: parseId(eventClass) }),
    stringify: ({ eventClass }) => ({ eventClass: String(eventClass) }),
  },
  component: lazyRouteComponent(() => import("../features/event-class/ClassScreen"), "ClassScreen"),
});

const routeTree = rootRoute.addChildren([
  ScoreboardRoute,
  AuthRoute.addChildren([
    AuthControllerRoute,
    AuthMainRoute.addChildren([
      AuthMainIndexRoute,
      AuthMainEventRoute.addChildren([AuthMainEventIndexRoute, AuthMainEventEventClassIndexRoute]),
    ]),
  ]),
]);

export const router = createRouter({
  routeTree,
  defaultErrorComponent: ({ error }) => <RouteError error={error} />,
  defaultNotFoundComponent: NotFound,
});

/** Fetches the code of the screens the page's address shows, so it comes while the page starts. */
export function loadScreensOfAddress(): void {
  const [routes] = router.getMatchedRoutes(window.location.pathname);
  for (const route of routes) router.loadRouteChunk(route)?.catch((error: unknown) => console.error("loading a screen's code", error));
}

declare module "@tanstack/react-router" {
  interface Register {
    router: typeof router;
  }
}
