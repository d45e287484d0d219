import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";

const FOCUSABLE =
  "button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex='-1'])";
const TEXT_FIELD = "input[type='text'], input[type='search'], input[type='url'], input:not([type]), textarea";

/** Keeps Tab and Shift+Tab inside the dialog. */
export function trapFocus(event: KeyboardEvent, dialog: HTMLElement): void {
  if (event.key !== "Tab") return;
  const items = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((item) => item.getClientRects().length > 0);
  if (items.length === 0) {
    event.preventDefault();
    dialog.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const current = document.activeElement;
  if (event.shiftKey && (current === first || current === dialog)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (current === last || !dialog.contains(current))) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * Gives the focus back once a dialog has closed: to what had it before, else to the dialog that
 * is still open below, unless something else has taken it meanwhile.
 */
function restoreFocus(opener: HTMLElement | null): void {
  if (document.activeElement && document.activeElement !== document.body) return;
  if (opener?.isConnected) opener.focus();
  if (document.activeElement === document.body || !document.activeElement) {
    const below = [...document.querySelectorAll<HTMLElement>(".dialog")].at(-1);
    below?.focus();
  }
}

interface Props {
  role?: "dialog" | "alertdialog";
  label: string;
  /** The id of the text a screen reader reads out after the name (an alert's question). */
  describedBy?: string;
  /** Extra classes of the dialog box (its size). */
  class: string;
  /** The extension dialogs lie above every other dialog. */
  layer?: "dialog" | "extension";
  /** What gets the focus when it opens: its first text field (else itself), or itself. */
  initialFocus?: "field" | "dialog";
  /** Runs on a pointer press on the backdrop itself; without it the backdrop does nothing. */
  onBackdrop?(): void;
  onKeyDown?(event: KeyboardEvent, dialog: HTMLElement): void;
  children?: ComponentChildren;
}

/** A modal box over a dark backdrop, holding the focus while it is open. */
export function Modal({
  role = "dialog",
  label,
  describedBy,
  class: className,
  layer = "dialog",
  initialFocus = "field",
  onBackdrop,
  onKeyDown,
  children,
}: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the focus moves in once, when the dialog opens
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    const opener = document.activeElement as HTMLElement | null;
    const field = initialFocus === "field" ? element.querySelector<HTMLElement>(TEXT_FIELD) : null;
    (field ?? element).focus();
    return () => requestAnimationFrame(() => restoreFocus(opener));
  }, []);
  return (
    <div
      class={`dialog-backdrop layer-${layer}`}
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop?.();
      }}
    >
      <div
        ref={dialog}
        class={`dialog ${className}`}
        role={role}
        aria-modal="true"
        aria-label={label}
        aria-describedby={describedBy}
        tabIndex={-1}
        onKeyDown={(event) => {
          if (!dialog.current) return;
          trapFocus(event, dialog.current);
          onKeyDown?.(event, dialog.current);
        }}
      >
        {children}
      </div>
    </div>
  );
}
