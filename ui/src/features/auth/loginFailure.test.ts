import { expect, it } from "vitest";
import { ApiError } from "../../api";
import { WrongClockError } from "../../platform";
import { loginFeedback, type LoginFeedback } from "./loginFailure";

const rows: [name: string, error: unknown, expected: LoginFeedback][] = [
  ["422 with only a password error", new ApiError(422, { errors: { password: ["Wrong password.", "second"] } }), { password: "Wrong password." }],
  ["422 with both field errors", new ApiError(422, { errors: { username: ["No such user."], password: ["Required."] } }), { username: "No such user.", password: "Required." }],
  ["422 with errors wins over a message", new ApiError(422, { message: "Invalid", errors: { username: ["x"] } }), { username: "x" }],
  ["422 with a message and no errors", new ApiError(422, { message: "These credentials do not match." }), { message: "These credentials do not match." }],
  ["422 without a body", new ApiError(422, null), {}],
  ["500 shows nothing", new ApiError(500, { message: "boom" }), {}],
  ["a bridge failure shows nothing", "url not allowed on the configured scope: x", {}],
  [
    "a certificate refused for the clock says so",
    new WrongClockError(
      "The computer's clock is wrong (it reads 2024-01-01 09:00 CET, before the service's certificate is valid): set it and try again.",
      "error sending request for url (https://service.test/login): The computer's clock is wrong (…)",
    ),
    { message: "The computer's clock is wrong (it reads 2024-01-01 09:00 CET, before the service's certificate is valid): set it and try again." },
  ],
  ["a certificate refused for another reason shows nothing", "error sending request for url (https://service.test/login): SSL peer certificate or SSH remote key was not OK", {}],
];

it.each(rows)("%s", (_name, error, expected) => {
  expect(loginFeedback(error)).toStrictEqual(expected);
});
