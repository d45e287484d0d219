// Loaded lazily, in the desktop app only: the channel to the shell.

import { type Poster, webkitPoster, webView2Channel } from "./detect";
import { EventListeners } from "./eventListeners";
import { type PageMessage, parseHostMessage, RECEIVER_GLOBAL, STATE_EVENT, type WindowOperation } from "./protocol";
import { StateAssembler } from "./publication";
import type { ShellRuntime } from "./shell";

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

export class DesktopRuntime implements ShellRuntime {
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private readonly listeners = new EventListeners();
  private readonly states = new StateAssembler();

  constructor(private readonly post: Poster) {}

  /** Handles one message from the host (answer or event). */
  receive(raw: unknown): void {
    const message = parseHostMessage(raw);
    if (!message) return;
    if (message.type === "event") {
      let data: unknown = message.data ?? null;
      if (message.name === STATE_EVENT) {
        data = this.states.receive(data);
        if (data === null) return;
      }
      this.listeners.emit(message.name, data);
      return;
    }
    const waiting = this.pending.get(message.id);
    if (!waiting) return;
    this.pending.delete(message.id);
    if (message.type === "error") waiting.reject(new Error(message.error || "The desktop app reported an error."));
    else waiting.resolve(message.result ?? null);
  }

  announceReady(): void {
    this.send({ type: "ready" });
  }

  call(method: string, args: unknown[]): Promise<unknown> {
    return this.request((id) => ({ type: "call", id, method, args }));
  }

  on(event: string, handler: (data: unknown) => void): () => void {
    return this.listeners.on(event, handler);
  }

  async setWindowSize(width: number, height: number): Promise<void> {
    await this.windowOperation("setSize", [Math.round(width), Math.round(height)]);
  }

  async closeWindow(): Promise<void> {
    await this.windowOperation("close", []);
  }

  async startWindowDrag(): Promise<void> {
    await this.windowOperation("startDrag", []);
  }

  private windowOperation(op: WindowOperation, args: unknown[]): Promise<unknown> {
    return this.request((id) => ({ type: "window", id, op, args }));
  }

  private request(build: (id: number) => PageMessage): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        this.send(build(id));
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });
  }

  private send(message: PageMessage): void {
    this.post(JSON.stringify(message));
  }
}

/**
 * Connects to whichever host channel exists and installs the global receiver. The caller
 * announces readiness once its event listeners are in place.
 */
export function connectDesktop(scope: typeof globalThis = globalThis): DesktopRuntime {
  const webkit = webkitPoster(scope);
  const webview2 = webView2Channel(scope);
  const post: Poster | null = webkit ?? (webview2 ? (text) => webview2.postMessage(text) : null);
  if (!post) throw new Error("The desktop app's message channel is missing.");
  const runtime = new DesktopRuntime(post);
  (scope as unknown as Record<string, unknown>)[RECEIVER_GLOBAL] = {
    receive: (message: unknown) => runtime.receive(message),
  };
  webview2?.addEventListener("message", (event) => runtime.receive(event.data));
  return runtime;
}
