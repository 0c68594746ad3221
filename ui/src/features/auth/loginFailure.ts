import { isApiError } from "../../api";
import { WrongClockError } from "../../platform";

export interface LoginFeedback {
  username?: string;
  password?: string;
  message?: string;
}

const firstText = (value: unknown): string | undefined =>
  Array.isArray(value) && typeof value[0] === "string" ? value[0] : undefined;

/**
 * What the form shows for a failed sign-in: on a 422, the first text of each field's errors, or
 * the message when there are no field errors; the sentence about the clock when the service's
 * certificate was refused for the time the computer's clock reads, which the user can mend and
 * would otherwise never learn of; nothing for any other failure.
 */
export function loginFeedback(error: unknown): LoginFeedback {
  if (error instanceof WrongClockError) return { message: error.message };
  if (!isApiError(error, 422) || error.body === null || typeof error.body !== "object") return {};
  const body = error.body as { errors?: Record<string, unknown>; message?: unknown };
  if (body.errors && typeof body.errors === "object") {
    const feedback: LoginFeedback = {};
    const username = firstText(body.errors.username);
    const password = firstText(body.errors.password);
    if (username !== undefined) feedback.username = username;
    if (password !== undefined) feedback.password = password;
    return feedback;
  }
  return typeof body.message === "string" ? { message: body.message } : {};
}
