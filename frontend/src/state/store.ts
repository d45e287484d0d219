import { initialState, normalizeState } from "./normalize";
import type { State } from "./types";

type Listener = () => void;

/** A tiny observable value: the views read it synchronously and re-render on change. */
export class Observable<T> {
  private listeners = new Set<Listener>();
  constructor(private value: T) {}

  get(): T {
    return this.value;
  }

  set(next: T): void {
    this.value = next;
    for (const listener of [...this.listeners]) listener();
  }

  update(change: (value: T) => T): void {
    this.set(change(this.value));
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/** The module-wide snapshot of the browser state. */
export const snapshot = new Observable<State>(initialState());

export function replaceSnapshot(raw: unknown): void {
  snapshot.set(normalizeState(raw));
}
