// What the two secondary windows share: the theme from the settings and a title strip that moves
// the frameless window.
import type { ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import { closeOwnWindow, startWindowDrag } from "../controller/api";
import { connection } from "../controller/connection";
import { snapshot } from "../state/store";
import { errorMessage, showToast } from "../ui/toast";
import { Toast } from "../views/Toast";

export function useThemeFromSettings(): void {
  useEffect(() => {
    const apply = () => (document.documentElement.dataset.theme = snapshot.get().settings.theme);
    apply();
    connection().then(apply, (error) => showToast(errorMessage(error)));
    return snapshot.subscribe(apply);
  }, []);
}

/** A primary-button press on the strip, outside its buttons, moves the window. */
function dragWindow(event: PointerEvent): void {
  if (event.button !== 0 || (event.target as Element).closest("button, input, a")) return;
  void startWindowDrag();
}

interface Props {
  label: string;
  class: string;
  /** The title strip's heading; the strip holds only the Close button without one. */
  title?: string;
  children?: ComponentChildren;
}

export function SecondaryWindow({ label, class: className, title, children }: Props) {
  useThemeFromSettings();
  return (
    <div class={`secondary-window ${className}`} role="dialog" aria-label={label}>
      <header class="window-strip" onPointerDown={dragWindow}>
        {title && <h1>{title}</h1>}
        <button type="button" class="strip-close" onClick={() => void closeOwnWindow()}>
          Close
        </button>
      </header>
      {children}
      <Toast />
    </div>
  );
}
