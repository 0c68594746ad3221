import { httpFetch } from "../platform";
import { failureText, joinAddress, requestHeaders, type Query } from "./address";

/** A service answer outside 200..299: its status and decoded body. */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly body: unknown,
  ) {
    super(failureText(status));
    this.name = "ApiError";
  }
}

export function isApiError(error: unknown, status?: number): error is ApiError {
  return error instanceof ApiError && (status === undefined || error.status === status);
}

export type Fetcher = (url: string, init: { method: string; headers: Record<string, string>; body: string | null }) => Promise<Response>;

interface RequestOptions {
  query?: Query;
  body?: unknown;
}

async function decode(response: Response): Promise<unknown> {
  const text = await response.text();
  if (text === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** The one client of the online event service in this window. */
export class ApiClient {
  private base = "";
  private token: string | null = null;

  constructor(private fetcher: Fetcher) {}

  /** The transport; the shell's HTTP client in the product. */
  setFetcher(fetcher: Fetcher): void {
    this.fetcher = fetcher;
  }

  setBase(base: string): void {
    this.base = base;
  }

  setToken(token: string | null): void {
    this.token = token || null;
  }

  hasToken(): boolean {
    return this.token !== null;
  }

  address(path: string, query?: Query): string {
    return joinAddress(this.base, path, query);
  }

  async request<T>(method: string, path: string, options: RequestOptions = {}): Promise<T> {
    const hasBody = options.body !== undefined;
    const response = await this.fetcher(this.address(path, options.query), {
      method,
      headers: requestHeaders(this.token, hasBody),
      body: hasBody ? JSON.stringify(options.body) : null,
    });
    const body = await decode(response);
    if (response.status < 200 || response.status > 299) throw new ApiError(response.status, body);
    return body as T;
  }

  get<T>(path: string, query?: Query): Promise<T> {
    return this.request<T>("GET", path, query ? { query } : {});
  }
  post<T>(path: string, body?: unknown): Promise<T> {
    return this.request<T>("POST", path, { body });
  }
  put<T>(path: string, body?: unknown): Promise<T> {
    return this.request<T>("PUT", path, { body });
  }
  delete<T>(path: string): Promise<T> {
    return this.request<T>("DELETE", path);
  }
}

export const apiClient = new ApiClient((url, init) => httpFetch(url, init));
