// The two extension dialogs, which lie above every other dialog so that a review can appear over
// the settings.
import { PackageCheck } from "lucide-preact";
import { STORE_LINK_EXAMPLE } from "../logic/storeLink";
import type { ExtensionReview } from "../state/types";
import { answerReview, prepareExtension } from "../ui/actions";
import { patchView, type ViewState } from "../ui/viewState";
import { Modal } from "./Modal";
import { TextField } from "./TextField";

function InstallLinkDialog({ text }: { text: string }) {
  const close = () => patchView({ installLink: null });
  return (
    <Modal label="Install from Chrome Web Store" class="dialog-extension" layer="extension" onBackdrop={close}>
      <form
        class="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (!text.trim()) return;
          close();
          void prepareExtension(text);
        }}
      >
        <h2 class="dialog-heading">Install from Chrome Web Store…</h2>
        <TextField
          label="Chrome Web Store extension URL"
          spellcheck={false}
          autocomplete="off"
          placeholder={STORE_LINK_EXAMPLE}
          value={text}
          onInput={(installLink) => patchView({ installLink })}
        />
        <div class="dialog-buttons">
          <button type="button" class="secondary-button" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="primary-button" disabled={!text.trim()}>
            Download Extension
          </button>
        </div>
      </form>
    </Modal>
  );
}

function ReviewDialog({ review }: { review: ExtensionReview }) {
  return (
    <Modal
      role="alertdialog"
      label={review.title}
      describedBy="review-detail"
      class="dialog-extension review-dialog"
      layer="extension"
      initialFocus="dialog"
      onKeyDown={(event, dialog) => {
        // Enter installs only while the dialog itself, not one of its buttons, has the focus.
        if (event.key === "Enter" && event.target === dialog) {
          event.preventDefault();
          answerReview(true);
        }
      }}
    >
      <div class="dialog-form">
        <div class="review-head">
          <span class="icon-tile" aria-hidden="true">
            <PackageCheck size={20} />
          </span>
          <h2 class="dialog-heading">{review.title}</h2>
        </div>
        <p class="review-detail" id="review-detail">
          {review.detail}
        </p>
        <div class="dialog-buttons">
          <button type="button" class="secondary-button" onClick={() => answerReview(false)}>
            Cancel
          </button>
          <button type="button" class="primary-button" onClick={() => answerReview(true)}>
            Install Extension
          </button>
        </div>
      </div>
    </Modal>
  );
}

export function ExtensionDialogs({ ui }: { ui: ViewState }) {
  return (
    <>
      {ui.installLink !== null && <InstallLinkDialog text={ui.installLink} />}
      {ui.review && <ReviewDialog key={ui.review.token} review={ui.review} />}
    </>
  );
}
