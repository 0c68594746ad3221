import { create } from "zustand";
import { apiClient, getMe, isApiError, type UserRecord } from "../api";
import { deleteCredential, forgetCookies, getCredential, setCredential, webStorage } from "../platform";

// The signed-in user of this window. The record lives in the web storage under "user"; the token
// lives only in the protected credential store and in this window's API client. The service also
// keeps the session by a cookie, which lives in the shell's jar.

const USER_KEY = "user";
const LEGACY_TOKEN_KEY = "token";
export const TOKEN_CREDENTIAL = "sign-in-token";

function storedUser(): UserRecord | null {
  const text = webStorage.getItem(USER_KEY);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" ? (value as UserRecord) : null;
  } catch {
    return null;
  }
}

interface UserState {
  user: UserRecord | null;
  setUser: (user: UserRecord | null) => void;
  /** Asks the service who is signed in; 401 signs out the record but keeps the token. */
  refresh: () => Promise<void>;
  /** Installs a fresh sign-in: the header, the stored record, the stored token. */
  signIn: (token: string, user: UserRecord) => Promise<void>;
  /** Signs out for good: the header, the stored record, the stored token and the service's cookies. */
  logout: () => Promise<void>;
}

export const useUser = create<UserState>()((set) => ({
  user: null,
  setUser: (user) => set({ user }),
  refresh: async () => {
    try {
      set({ user: await getMe() });
    } catch (error) {
      if (!isApiError(error, 401)) {
        console.error("reading the signed-in user", error);
        return;
      }
      set({ user: null });
      await webStorage.removeItem(USER_KEY).catch((failure: unknown) => console.error("removing the stored user", failure));
    }
  },
  signIn: async (token, user) => {
    apiClient.setToken(token);
    set({ user });
    await Promise.all([webStorage.setItem(USER_KEY, JSON.stringify(user)), setCredential(TOKEN_CREDENTIAL, token)]);
  },
  logout: async () => {
    apiClient.setToken(null);
    set({ user: null });
    await Promise.all([webStorage.removeItem(USER_KEY), deleteCredential(TOKEN_CREDENTIAL), forgetCookies()]);
  },
}));

/**
 * At the page's start: the record from the web storage, the token from the credential store into
 * the API client. A token an older version left in the web storage is moved across first.
 */
export async function loadSignIn(): Promise<void> {
  useUser.setState({ user: storedUser() });
  try {
    const legacy = webStorage.getItem(LEGACY_TOKEN_KEY);
    if (legacy) {
      await setCredential(TOKEN_CREDENTIAL, legacy);
      await webStorage.removeItem(LEGACY_TOKEN_KEY);
    }
    apiClient.setToken(await getCredential(TOKEN_CREDENTIAL));
  } catch (error) {
    console.error("reading the stored sign-in", error);
  }
}
