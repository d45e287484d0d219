import { Observable } from "../state/store";

export const TOAST_DURATION_MS = 5000;

/** The one message of the notification bar; a new message replaces the old one. */
export const toast = new Observable<string>("");
let timer: ReturnType<typeof setTimeout> | undefined;

export function showToast(message: string): void {
  if (!message) return;
  toast.set(message);
  clearTimeout(timer);
  timer = setTimeout(() => toast.set(""), TOAST_DURATION_MS);
}

export function dismissToast(): void {
  clearTimeout(timer);
  toast.set("");
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "Something went wrong.";
}
