import { describe, expect, it } from "vitest";
import { type RecordedPress, recordKey } from "../../src/logic/keyRecording";
import { keyText } from "../../src/logic/keys";

const press = (keyCode: number, mods: Partial<RecordedPress> = {}): RecordedPress => ({
  keyCode,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  ...mods,
});

describe("shortcut recorder", () => {
  it.each([16, 17, 18, 91, 92, 93])("ignores the modifier key %d on its own", (code) => {
    expect(recordKey(press(code, { shiftKey: code === 16, ctrlKey: code === 17, altKey: code === 18 }))).toEqual({
      kind: "ignore",
    });
  });

  it("ignores repeats", () => {
    expect(recordKey(press(75, { ctrlKey: true, repeat: true }))).toEqual({ kind: "ignore" });
  });

  it("cancels on Escape and clears on Backspace or Delete, only without modifiers", () => {
    expect(recordKey(press(27))).toEqual({ kind: "cancel" });
    expect(recordKey(press(8))).toEqual({ kind: "clear" });
    expect(recordKey(press(46))).toEqual({ kind: "clear" });
    expect(recordKey(press(27, { shiftKey: true }))).toMatchObject({ kind: "set", key: { code: 27, shift: true } });
    expect(recordKey(press(46, { ctrlKey: true, altKey: true }))).toMatchObject({
      kind: "set",
      key: { code: 46, ctrl: true, alt: true },
    });
  });

  it("records any other key with all three flags, and the button then names it", () => {
    const outcome = recordKey(press(75, { ctrlKey: true, shiftKey: true }));
    expect(outcome).toEqual({ kind: "set", key: { code: 75, ctrl: true, alt: false, shift: true } });
    expect(JSON.stringify(outcome.kind === "set" && outcome.key)).toBe(
      '{"code":75,"ctrl":true,"alt":false,"shift":true}',
    );
    expect(keyText(outcome.kind === "set" ? outcome.key : { code: 0 })).toBe("Ctrl Shift K");
  });

  it("leaves refusing plain keys to the controller", () => {
    expect(recordKey(press(65))).toEqual({ kind: "set", key: { code: 65, ctrl: false, alt: false, shift: false } });
  });
});
