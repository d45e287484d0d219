// Who has the keyboard: the front end's own views or the active page. The pages are views of
// their own, so focusing an element of the front end does not take the keyboard from a page; the
// controller moves it when the front end says so.
import { command } from "../controller/api";
import { overlayOpen, type ViewState } from "./viewState";

/** Whether one of the front end's own views wants the keys typed now. */
export function frontEndWantsKeyboard(ui: ViewState, activeId: string, asking: boolean): boolean {
  return overlayOpen(ui, activeId) || ui.findQuery !== null || ui.menu !== null || ui.savedPopover !== null || asking;
}

/** A field of the front end the user is typing into (the sidebar search, say) keeps the keys. */
function typingInFrontEnd(): boolean {
  const element = document.activeElement;
  if (!(element instanceof HTMLElement)) return false;
  return element.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(element.tagName);
}

/** Tells the controller where the keyboard belongs now that the front end's want changed. */
export function keyboardWantChanged(wanted: boolean): void {
  if (wanted) void command("focus-front-end");
  else if (!typingInFrontEnd()) void command("focus-page");
}
