import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { apiClient } from "../api/client";

/**
 * A service of a test's own on loopback, with apiClient pointed at it (signed out, over Node's
 * fetch): `handle` receives each request once its whole body has arrived.
 */
export async function serveApiClient(handle: (request: IncomingMessage, body: string, response: ServerResponse) => void): Promise<Server> {
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => handle(request, body, response));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  apiClient.setBase(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
  apiClient.setFetcher((url, init) => fetch(url, init));
  apiClient.setToken(null);
  return server;
}

export const closeServer = (server: Server) => new Promise<void>((resolve) => server.close(() => resolve()));
