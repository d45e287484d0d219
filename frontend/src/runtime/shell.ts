/** What the front end needs of the desktop shell. */
export interface ShellRuntime {
  /** Tells the host that the page listens for events now (desktop only). */
  announceReady?(): void;
  call(method: string, args: unknown[]): Promise<unknown>;
  on(event: string, handler: (data: unknown) => void): () => void;
  setWindowSize(width: number, height: number): Promise<void>;
  closeWindow(): Promise<void>;
  /** Starts moving the window with the pointer that is down now (frameless windows). */
  startWindowDrag(): Promise<void>;
}
