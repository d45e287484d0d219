import type { ComponentChildren } from "preact";
import { X } from "lucide-preact";
import { useLayoutEffect, useRef } from "preact/hooks";

const FOCUSABLE =
  "button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex='-1'])";

interface Props {
  title: string;
  /** The accessible name; the title when not given. */
  label?: string;
  size: "ordinary" | "settings" | "folder" | "source";
  onClose(): void;
  children?: ComponentChildren;
}

/** Keeps Tab and Shift+Tab inside the dialog. */
function trapFocus(event: KeyboardEvent, dialog: HTMLElement): void {
  if (event.key !== "Tab") return;
  const items = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)];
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
  } else if (!event.shiftKey && current === last) {
    event.preventDefault();
    first.focus();
  }
}

/** The modal frame every dialog of the browser window shares: backdrop, title row, focus. */
export function DialogFrame({ title, label, size, onClose, children }: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = dialog.current!;
    const field = element.querySelector<HTMLElement>("input[type='text'], input[type='search'], input:not([type]), textarea");
    (field ?? element).focus();
  }, []);
  return (
    <div
      class="dialog-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        class={`dialog dialog-${size}`}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? title}
        tabIndex={-1}
        onKeyDown={(event) => trapFocus(event, dialog.current!)}
      >
        <header class="dialog-title">
          <h2>{title}</h2>
          <button type="button" class="icon-button" aria-label="Close dialog" title="Close dialog" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <div class="dialog-body">{children}</div>
      </div>
    </div>
  );
}
