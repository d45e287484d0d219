// The questions pages of this window ask, as the controller last listed them.
import { type PermissionPrompt, readPermissionPrompts } from "../logic/permissionPrompt";
import { Observable } from "./store";

export const permissionPrompts = new Observable<PermissionPrompt[]>([]);

export function replacePermissionPrompts(data: unknown): void {
  permissionPrompts.set(readPermissionPrompts(data));
}
