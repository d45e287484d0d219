// The listeners of the controller's events, by event name: the desktop runtime and the preview's
// simulated controller both hand their events to the views through one of these.
type Listener = (data: unknown) => void;

export class EventListeners {
  private readonly byName = new Map<string, Set<Listener>>();

  /** Adds a listener; returns its removal. */
  on(event: string, listener: Listener): () => void {
    let set = this.byName.get(event);
    if (!set) {
      set = new Set();
      this.byName.set(event, set);
    }
    set.add(listener);
    return () => set.delete(listener);
  }

  /** Calls every listener of the event; one that a listener adds or removes meanwhile does not change this round. */
  emit(event: string, data: unknown): void {
    for (const listener of [...(this.byName.get(event) ?? [])]) listener(data);
  }
}
