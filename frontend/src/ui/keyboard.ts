// Keyboard handling of the browser window: Ctrl tracking, Escape, and the shortcut bindings.
import { matchShortcut } from "../logic/keys";
import { snapshot } from "../state/store";
import { handleEscape, runAction } from "./actions";
import { patchView, view } from "./viewState";

function setCtrl(held: boolean): void {
  if (view.get().ctrlHeld !== held) patchView({ ctrlHeld: held });
}

function onKeyDown(event: KeyboardEvent): void {
  setCtrl(event.ctrlKey);
  if (event.defaultPrevented) return;
  if (event.key === "Escape") {
    if (handleEscape()) event.preventDefault();
    return;
  }
  const binding = matchShortcut(snapshot.get().shortcuts, event);
  if (!binding) return;
  event.preventDefault();
  runAction(binding.action);
}

function onKeyUp(event: KeyboardEvent): void {
  setCtrl(event.ctrlKey);
}

function onBlur(): void {
  setCtrl(false);
}

/** Installs the window's key handlers; returns their removal. */
export function installKeyboard(): () => void {
  window.addEventListener("keydown", onKeyDown);
  window.addEventListener("keyup", onKeyUp);
  window.addEventListener("blur", onBlur);
  return () => {
    window.removeEventListener("keydown", onKeyDown);
    window.removeEventListener("keyup", onKeyUp);
    window.removeEventListener("blur", onBlur);
  };
}
