// The controller simulated in the page, for working on the interface in an ordinary browser.
import { EventListeners } from "../runtime/eventListeners";
import type { ShellRuntime } from "../runtime/shell";
import { normalizeState } from "../state/normalize";
import type { Settings, State, Tab } from "../state/types";
import { DESKTOP_ONLY, previewNavigate, runPreviewCommand } from "./commands";
import { loadPreviewState, savePreviewState } from "./persistence";
import { buildShortcuts } from "./shortcuts";

/** Commands that move the keyboard between the front end and the pages: nothing to do here. */
const KEYBOARD_COMMANDS = new Set(["focus-page", "focus-front-end"]);

export interface PreviewEnvironment {
  storage: Storage;
  openWindow(url: string, features: string): void;
  closeWindow(): void;
}

export class PreviewController implements ShellRuntime {
  private state: State;
  private closed: Tab[] = [];
  private readonly listeners = new EventListeners();

  constructor(private readonly environment: PreviewEnvironment) {
    this.state = loadPreviewState(environment.storage);
    // The controller always publishes its shortcut table; so does its stand-in.
    if (this.state.shortcuts.length === 0) this.state.shortcuts = buildShortcuts();
  }

  async call(method: string, args: unknown[]): Promise<unknown> {
    const text = (index: number) => (typeof args[index] === "string" ? (args[index] as string) : "");
    switch (method) {
      case "Snapshot":
        return structuredClone(this.state);
      case "Navigate":
        this.change((draft) => previewNavigate(draft, text(0)));
        return null;
      case "Command": {
        // The preview shows no pages, so the keyboard never has to move between views.
        if (KEYBOARD_COMMANDS.has(text(0))) return "";
        let answer = "";
        this.change((draft) => {
          answer = runPreviewCommand(
            { state: draft, closed: this.closed, openWindow: this.environment.openWindow },
            text(0),
            text(1),
            text(2),
          );
        });
        return answer;
      }
      case "UpdateSettings":
        this.change((draft) => {
          draft.settings = normalizeState({ settings: args[0] as Partial<Settings> }).settings;
        });
        return null;
      case "SetBounds":
      case "SetChromeRegions":
      case "SetOverlayVisible":
        return null;
      default:
        throw new Error(DESKTOP_ONLY);
    }
  }

  on(event: string, handler: (data: unknown) => void): () => void {
    return this.listeners.on(event, handler);
  }

  async setWindowSize(): Promise<void> {}

  /** An ordinary browser tab cannot be moved by the page. */
  async startWindowDrag(): Promise<void> {}

  async closeWindow(): Promise<void> {
    this.environment.closeWindow();
  }

  /** Applies a change to a copy; only a change that succeeds is kept, saved and published. */
  private change(apply: (draft: State) => void): void {
    const draft = structuredClone(this.state);
    const closedBefore = this.closed.length;
    try {
      apply(draft);
    } catch (error) {
      this.closed.length = Math.min(this.closed.length, closedBefore);
      throw error;
    }
    this.state = draft;
    savePreviewState(this.environment.storage, draft);
    this.listeners.emit("browser:state", structuredClone(draft));
  }
}
