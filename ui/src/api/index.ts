export { apiClient, ApiError, isApiError } from "./client";
export * from "./requests";
export { sendWrite } from "./writes";
export * from "./rules";
export * from "./images";
export type * from "./types";
