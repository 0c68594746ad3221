import { invoke } from "./invoke";

/**
 * The online event service's base address. It is a build setting of the native side (and a seam
 * of the test launcher, where the HTTP scope check uses the same base), so the page asks for it
 * rather than keeping a copy of its own.
 */
export function getServiceBase(): Promise<string> {
  return invoke<string>("get_service_base");
}
