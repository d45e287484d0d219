import { X } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { Modal } from "./Modal";

export type DialogSize = "ordinary" | "settings" | "folder" | "source";

interface Props {
  title: string;
  /** The accessible name; the title when not given. */
  label?: string;
  size: DialogSize;
  onClose(): void;
  children?: ComponentChildren;
}

/** The modal frame every dialog of the browser window shares: backdrop, title row, focus. */
export function DialogFrame({ title, label, size, onClose, children }: Props) {
  return (
    <Modal label={label ?? title} class={`dialog-${size}`} onBackdrop={onClose}>
      {/* Not a header element: the window's title bar is the one banner of the page. */}
      <div class="dialog-title">
        <h2>{title}</h2>
        <button type="button" class="icon-button" aria-label="Close dialog" title="Close dialog" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div class="dialog-body">{children}</div>
    </Modal>
  );
}
