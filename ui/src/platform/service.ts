import { invoke } from "./invoke";

// The online event service's base address is a build setting of the native side (and a seam of
// the test launcher), so the page asks for it rather than carrying its own copy.
const FALLBACK_BASE = "https://events.quorvanel.app";

export async function getServiceBase(): Promise<string> {
  try {
    return await invoke<string>("get_service_base");
  } catch (error) {
    console.error("the service base address is unknown; using the built-in one", error);
    return FALLBACK_BASE;
  }
}
