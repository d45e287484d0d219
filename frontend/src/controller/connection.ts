// The connection to the controller: the desktop shell's channel, or the in-page preview.
import { isDesktopHost } from "../runtime/detect";
import type { ShellRuntime } from "../runtime/shell";
import { replacePermissionPrompts } from "../state/permissionPrompts";
import { replaceSnapshot } from "../state/store";

/** Events re-dispatched as "pembrel:" page events with the data as detail. */
export const FORWARDED_EVENTS = [
  "browser:shortcut",
  "browser:find-result",
  "browser:chrome-hover",
  "browser:menu-dismiss",
  "browser:ctrl",
  "browser:store-install",
] as const;

export const desktopMode = isDesktopHost();

let started: Promise<ShellRuntime> | undefined;

async function openBackend(): Promise<ShellRuntime> {
  if (desktopMode) {
    const { connectDesktop } = await import("../runtime/desktop");
    return connectDesktop();
  }
  const { PreviewController } = await import("../preview/controller");
  return new PreviewController({
    storage: window.localStorage,
    openWindow: (url, features) => void window.open(url, "_blank", features),
    closeWindow: () => window.close(),
  });
}

/**
 * Wires a backend to the page: the state stores, and the forwarded events as page events on
 * `target`. Events that come before the first snapshot wait for it, because what they ask for
 * needs the window's tabs: a shortcut pressed in a page while the front end still loads is sent
 * as soon as the front end says it listens, before the answer to its snapshot.
 */
export async function attachBackend(backend: ShellRuntime, target: EventTarget): Promise<ShellRuntime> {
  let waiting: (() => void)[] | null = [];
  backend.on("browser:state", (data) => replaceSnapshot(data));
  backend.on("browser:permissions", (data) => replacePermissionPrompts(data));
  for (const name of FORWARDED_EVENTS) {
    const pageEvent = `pembrel:${name.slice("browser:".length)}`;
    backend.on(name, (data) => {
      const dispatch = () => target.dispatchEvent(new CustomEvent(pageEvent, { detail: data }));
      if (waiting) waiting.push(dispatch);
      else dispatch();
    });
  }
  backend.announceReady?.();
  try {
    replaceSnapshot(await backend.call("Snapshot", []));
  } finally {
    const held = waiting;
    waiting = null;
    for (const dispatch of held) dispatch();
  }
  return backend;
}

async function start(): Promise<ShellRuntime> {
  return attachBackend(await openBackend(), window);
}

/** The one shared start-up task; every call into the controller waits for it. */
export function connection(): Promise<ShellRuntime> {
  started ??= start();
  return started;
}

/** Calls a bound method of the controller; rejects with the controller's message. */
export async function invoke(method: string, ...args: unknown[]): Promise<unknown> {
  const backend = await connection();
  return backend.call(method, args);
}

/** Listens to a shell event that is not one of the browser events (the update window's progress). */
export async function listen(event: string, handler: (data: unknown) => void): Promise<() => void> {
  const backend = await connection();
  return backend.on(event, handler);
}
