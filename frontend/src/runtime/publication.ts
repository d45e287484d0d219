// Puts the browser state back together from the shell's "browser:state" messages. The shell
// sends the whole state once after each page load and afterwards only what changed (README.md
// §3.3); the rest of the front end only ever sees whole states.

type Edit = [at: number, remove: number, insert: unknown[]];

interface Publication {
  publication: number;
  base?: number;
  state?: Record<string, unknown>;
  set?: Record<string, unknown>;
  splice?: Record<string, Edit[]>;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function isEdit(value: unknown): value is Edit {
  return (
    Array.isArray(value) &&
    value.length === 3 &&
    Number.isInteger(value[0]) &&
    Number.isInteger(value[1]) &&
    value[0] >= 0 &&
    value[1] >= 0 &&
    Array.isArray(value[2])
  );
}

function isPublication(value: Record<string, unknown>): value is Record<string, unknown> & Publication {
  return typeof value.publication === "number";
}

/** A new list with the edits applied in order, or null when an edit does not fit the list. */
function edited(list: unknown, edits: unknown): unknown[] | null {
  if (!Array.isArray(list) || !Array.isArray(edits)) return null;
  let result = list;
  for (const edit of edits) {
    if (!isEdit(edit)) return null;
    const [at, remove, insert] = edit;
    if (at + remove > result.length) return null;
    // concat, not splice(...insert): a long insertion would overflow the argument list.
    result = result.slice(0, at).concat(insert, result.slice(at + remove));
  }
  return result;
}

export class StateAssembler {
  private state: Record<string, unknown> | null = null;
  private publication = 0;

  /**
   * The whole state after this message, or null when the message cannot be applied: it does
   * not follow on from the last one (the page was reloaded meanwhile and the shell's next
   * message will be whole) or it is malformed. A message without a publication number is a
   * whole state as it stands. Members that did not change keep their identity, so views can
   * skip work on lists that stayed the same.
   */
  receive(data: unknown): unknown {
    if (!isRecord(data) || !isPublication(data)) {
      this.state = null;
      return data;
    }
    const next = this.assemble(data);
    if (next) {
      this.state = next;
      this.publication = data.publication;
    }
    return next;
  }

  private assemble(message: Publication): Record<string, unknown> | null {
    if (message.state !== undefined) return isRecord(message.state) ? message.state : null;
    if (!this.state || message.base !== this.publication) return null;
    const next = { ...this.state };
    if (message.set !== undefined) {
      if (!isRecord(message.set)) return null;
      for (const [name, value] of Object.entries(message.set)) {
        if (name === "__proto__") return null;
        if (value === null) delete next[name];
        else next[name] = value;
      }
    }
    if (message.splice !== undefined) {
      if (!isRecord(message.splice)) return null;
      for (const [name, edits] of Object.entries(message.splice)) {
        const list = edited(next[name], edits);
        if (!list) return null;
        next[name] = list;
      }
    }
    return next;
  }
}
