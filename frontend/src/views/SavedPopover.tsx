import { useEffect } from "preact/hooks";
import type { State } from "../state/types";
import { closeSavedPopover } from "../ui/actions";
import type { ViewState } from "../ui/viewState";
import { SavedHeading } from "./LibraryHeading";
import { SavedTree } from "./SavedTree";

const WIDTH = 300;
const EDGE = 8;

/** Presses on these leave the pop-over open (its own button toggles it). */
const SAFE_AREAS = "[data-region='saved'], [data-region='popup'], [data-region='submenu'], .saved-button";

export function SavedPopover({ state, ui }: { state: State; ui: ViewState }) {
  const position = ui.savedPopover;
  // biome-ignore lint/correctness/useExhaustiveDependencies: the listeners come and go with the pop-over opening and closing, not with its position
  useEffect(() => {
    if (!position) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Element) || !event.target.closest(SAFE_AREAS)) closeSavedPopover();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("blur", closeSavedPopover);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("blur", closeSavedPopover);
    };
  }, [!!position]);
  if (!position) return null;
  const left = Math.max(EDGE, Math.min(position.x - WIDTH / 2, window.innerWidth - WIDTH - EDGE));
  return (
    <section
      class="saved-popover"
      data-region="saved"
      aria-label="Saved"
      style={{ left: `${left}px`, top: `${position.y}px` }}
    >
      <SavedHeading />
      {state.saved.length > 0 ? (
        <SavedTree saved={state.saved} expanded={ui.expandedFolders} />
      ) : (
        <p class="library-empty">Links you save appear here.</p>
      )}
    </section>
  );
}
