// The controller's bound methods as the views use them. Failures show their message in the toast
// and resolve to null, so a view simply goes on.
import type { ChromeRegion } from "../logic/chromeRegions";
import { snapshot } from "../state/store";
import type { Settings } from "../state/types";
import { errorMessage, showToast } from "../ui/toast";
import { COMMAND_NAMES } from "./commandNames";
import { connection, invoke } from "./connection";

/** A command the controller answers: a name of its command tables, or a numbered tab. */
export type CommandName = (typeof COMMAND_NAMES)[number] | `select-tab-${number}`;

const LISTED = new Set<string>(COMMAND_NAMES);

/** Whether the controller answers a name that arrives as text (a shortcut's action). */
export function isCommandName(name: string): name is CommandName {
  return LISTED.has(name) || /^select-tab-\d+$/.test(name);
}

async function reported<T>(work: Promise<T>): Promise<T | null> {
  try {
    return await work;
  } catch (error) {
    showToast(errorMessage(error));
    return null;
  }
}

/** Sends a command; resolves to its answer text, or null after showing its error. */
export function command(name: CommandName, a = "", b = ""): Promise<string | null> {
  return reported(invoke("Command", name, a, b).then((answer) => (typeof answer === "string" ? answer : "")));
}

/** Sends a command whose failure the caller handles itself. */
export async function commandOrThrow(name: CommandName, a = "", b = ""): Promise<string> {
  const answer = await invoke("Command", name, a, b);
  return typeof answer === "string" ? answer : "";
}

export function navigate(text: string): Promise<unknown> {
  if (!text.trim()) return Promise.resolve(null);
  return reported(invoke("Navigate", text));
}

/** Every settings change sends the whole record: the current settings with the changes laid over. */
export function updateSettingsOrThrow(changes: Partial<Settings>): Promise<unknown> {
  return invoke("UpdateSettings", { ...snapshot.get().settings, ...changes });
}

export function updateSettings(changes: Partial<Settings>): Promise<unknown> {
  return reported(updateSettingsOrThrow(changes));
}

export function setBounds(bounds: [number, number, number, number]): Promise<unknown> {
  return invoke("SetBounds", ...bounds);
}

export function setChromeRegions(regions: ChromeRegion[]): Promise<unknown> {
  return invoke("SetChromeRegions", regions);
}

export function setOverlayVisible(visible: boolean): Promise<unknown> {
  return reported(invoke("SetOverlayVisible", visible));
}

export function showUpdateAvailableDialog(): Promise<unknown> {
  return reported(invoke("ShowUpdateAvailableDialog"));
}

export function restartApp(): Promise<unknown> {
  return reported(invoke("RestartApp"));
}

/** The update window's calls; it shows their failures in its own views. */
export function checkUpdates(): Promise<unknown> {
  return invoke("CheckUpdates");
}

export function doUpdate(address: string, signatureAddress: string): Promise<unknown> {
  return invoke("DoUpdate", address, signatureAddress);
}

export function cancelUpdate(): Promise<unknown> {
  return reported(invoke("CancelUpdate"));
}

export async function closeOwnWindow(): Promise<void> {
  await reported(connection().then((backend) => backend.closeWindow()));
}

export async function setOwnWindowSize(width: number, height: number): Promise<void> {
  await reported(connection().then((backend) => backend.setWindowSize(width, height)));
}

export async function startWindowDrag(): Promise<void> {
  await reported(connection().then((backend) => backend.startWindowDrag()));
}
